import QtQuick
import QtQuick.Controls.Basic
import Sayl.Ui

// A switch whose two states differ at a glance in either appearance: on, a track filled with the
// accent; off, a tinted track with an edge that stands out from the card in light and in dark.
Switch {
    id: control

    indicator: Rectangle {
        objectName: "track"
        readonly property color ink: SaylPalette.ink
        implicitWidth: 44
        implicitHeight: 24
        // A switch carries no title of its own: its row's label sits before it.
        x: control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        opacity: control.enabled ? 1 : 0.45
        color: control.checked ? SaylPalette.accent
                               : Qt.rgba(ink.r, ink.g, ink.b, SaylPalette.dark ? 0.22 : 0.12)
        border.width: control.checked ? 0 : 1
        border.color: Qt.rgba(ink.r, ink.g, ink.b, SaylPalette.dark ? 0.45 : 0.3)

        Rectangle {
            objectName: "knob"
            width: parent.height - 4
            height: width
            radius: width / 2
            x: control.checked ? parent.width - width - 2 : 2
            y: 2
            color: "white"
            border.width: 1
            border.color: Qt.rgba(0, 0, 0, 0.12)
            Behavior on x {
                enabled: !Accessibility.reduceMotion
                NumberAnimation { duration: 120; easing.type: Easing.OutQuad }
            }
        }
    }
}
