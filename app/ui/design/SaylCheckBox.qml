import QtQuick
import QtQuick.Controls.Basic
import Sayl.Ui

// A check box in the switch's colours, so that a row's two kinds of toggle read as one family: on,
// a rounded box filled with the accent and a tick of the card's colour; off, a tinted box with an
// edge that stands out from the card in light and in dark.
CheckBox {
    id: control

    indicator: Rectangle {
        objectName: "box"
        readonly property color ink: SaylPalette.ink
        implicitWidth: 18
        implicitHeight: 18
        x: control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: 5
        opacity: control.enabled ? 1 : 0.45
        color: control.checked ? SaylPalette.accent
                               : Qt.rgba(ink.r, ink.g, ink.b, SaylPalette.dark ? 0.22 : 0.12)
        border.width: control.checked ? 0 : 1
        border.color: Qt.rgba(ink.r, ink.g, ink.b, SaylPalette.dark ? 0.45 : 0.3)

        SymbolImage {
            anchors.centerIn: parent
            visible: control.checked
            name: "checkmark"
            size: 12
            // White on the light accent's deep violet; the dark accent is pale, and takes a dark tick.
            color: SaylPalette.surface
        }
    }
}
