import QtQuick
import QtQuick.Controls.Basic
import Sayl.Ui

// A removable chip of an active filter: its glyph, its label and a cross; a click removes it.
AbstractButton {
    id: control
    property string label
    property string systemImage
    signal remove()

    leftPadding: 10
    rightPadding: 10
    topPadding: 6
    bottomPadding: 6
    Accessible.name: qsTr("Remove ") + label + qsTr(" filter")
    onClicked: remove()

    contentItem: Row {
        spacing: 5
        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: control.systemImage
            size: 11
            color: SaylPalette.accent
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: control.label
            textFormat: Text.PlainText
            font.pixelSize: Math.round(Qt.application.font.pixelSize * 0.92)
            font.weight: Font.Medium
            color: SaylPalette.accent
        }
        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: "xmark"
            size: 9
            color: SaylPalette.accent
            opacity: 0.7
        }
    }
    background: Rectangle {
        radius: height / 2
        color: Qt.rgba(SaylPalette.accent.r, SaylPalette.accent.g, SaylPalette.accent.b, 0.12)
    }
}
