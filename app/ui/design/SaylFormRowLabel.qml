import QtQuick
import Sayl.Ui

// A settings row's title with its symbol in front.
Row {
    property string title
    property string symbol
    spacing: 8

    SymbolImage {
        anchors.verticalCenter: parent.verticalCenter
        visible: parent.symbol.length > 0
        name: parent.symbol
        size: 14
        color: SaylPalette.inkSecondary
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: parent.title
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: SaylPalette.ink
    }
}
