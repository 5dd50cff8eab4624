import QtQuick
import Sayl.Ui

// The keyboard-focus ring of the round controls: an accent circle 4 points outside the control.
Rectangle {
    property bool shown: false
    anchors.fill: parent
    anchors.margins: -4
    radius: width / 2
    color: "transparent"
    border.width: 2
    border.color: Qt.rgba(SaylPalette.accent.r, SaylPalette.accent.g, SaylPalette.accent.b, 0.9)
    opacity: shown ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
}
