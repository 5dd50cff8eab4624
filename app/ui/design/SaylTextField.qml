import QtQuick
import QtQuick.Controls.Basic
import Sayl.Ui

// A one-line text field with the pickers' rounded corners: a faint fill of ink on the card, an
// edge that deepens under the pointer, and the accent's ring while it takes the keys.
TextField {
    id: control
    readonly property color ink: SaylPalette.ink

    leftPadding: 8
    rightPadding: 8
    topPadding: 5
    bottomPadding: 5
    color: SaylPalette.ink
    placeholderTextColor: SaylPalette.inkTertiary
    selectionColor: SaylPalette.accent
    selectedTextColor: "white"

    background: Rectangle {
        objectName: "fieldBackground"
        implicitWidth: 120
        implicitHeight: 28
        radius: 6
        color: Qt.rgba(control.ink.r, control.ink.g, control.ink.b, SaylPalette.dark ? 0.08 : 0.04)
        border.width: control.activeFocus ? 2 : 1
        border.color: control.activeFocus ? SaylPalette.accent
                    : Qt.rgba(control.ink.r, control.ink.g, control.ink.b,
                              control.hovered ? 0.32 : 0.18)
    }
}
