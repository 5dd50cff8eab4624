import QtQuick
import QtQuick.Controls.Basic

// The help text of the control it fills, shown after a pause while the pointer rests on it.
Item {
    id: root
    property string text
    anchors.fill: parent

    HoverHandler {
        id: hover
    }
    ToolTip.visible: hover.hovered && root.text.length > 0
    ToolTip.text: root.text
    ToolTip.delay: 700
}
