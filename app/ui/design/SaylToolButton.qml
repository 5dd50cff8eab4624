import QtQuick
import QtQuick.Controls.Basic
import Sayl.Ui

// A button of one symbol (a toolbar's, a row's Edit or Delete): clear until the pointer rests on
// it or it is pressed.
ToolButton {
    id: control
    hoverEnabled: true
    background: Rectangle {
        implicitWidth: 28
        implicitHeight: 28
        radius: 6
        color: Qt.rgba(SaylPalette.ink.r, SaylPalette.ink.g, SaylPalette.ink.b,
                       control.down ? 0.14 : control.hovered ? 0.07 : 0)
        border.width: control.visualFocus ? 2 : 0
        border.color: SaylPalette.accent
    }
}
