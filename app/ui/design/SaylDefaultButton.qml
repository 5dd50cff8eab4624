import QtQuick
import QtQuick.Controls.Basic
import Sayl.Ui

// The button that does what its sheet or banner is for (Add, Save, Update): filled with the
// accent while it can be pressed, a faint outline with grey text while it cannot, so the two
// states never pass for each other. A destructive action (Delete) is filled with the alert
// colour instead, given as `tint`.
Button {
    id: control
    property color tint: SaylPalette.accent
    // The title's and the fill's colours while the button can be pressed.
    property color titleColor: "white"
    property color fillColor: Qt.darker(control.tint, control.down ? 1.2 : control.hovered ? 1.08 : 1)

    leftPadding: 14
    rightPadding: 14
    topPadding: 6
    bottomPadding: 6

    contentItem: Text {
        objectName: "title"
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: control.enabled ? control.titleColor : SaylPalette.inkTertiary
    }

    background: Rectangle {
        objectName: "fill"
        implicitWidth: 72
        implicitHeight: 28
        radius: 6
        color: control.enabled ? control.fillColor : "transparent"
        border.width: control.enabled ? 0 : 1
        border.color: SaylPalette.hairline
    }
}
