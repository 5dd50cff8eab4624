import QtQuick
import Sayl.Ui
import "../../design"

// A settings row's title with its symbol in front.
Row {
    property string title
    property string symbol
    spacing: 8

    SymbolImage {
        anchors.verticalCenter: parent.verticalCenter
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
