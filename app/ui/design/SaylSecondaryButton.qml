import QtQuick
import Sayl.Ui

// The button beside a sheet's action that leaves it (Cancel, Close): the action button's shape and
// size, its title in ink on a faint fill of ink that deepens under the pointer and the press.
SaylDefaultButton {
    id: control
    titleColor: SaylPalette.ink
    fillColor: Qt.rgba(SaylPalette.ink.r, SaylPalette.ink.g, SaylPalette.ink.b,
                       control.down ? 0.18 : control.hovered ? 0.12 : 0.08)
}
