import QtQuick
import Sayl.Ui
import "../design"

// A step's number, or its checkmark once the step is done.
Item {
    id: root
    property bool done: false
    property string number

    implicitWidth: 26
    implicitHeight: 26

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(SaylPalette.accent.r, SaylPalette.accent.g, SaylPalette.accent.b,
                       root.done ? 0.15 : 0.10)
    }
    SymbolImage {
        anchors.centerIn: parent
        visible: root.done
        name: "checkmark"
        size: 11
        color: SaylPalette.accent
    }
    Text {
        anchors.centerIn: parent
        visible: !root.done
        text: root.number
        textFormat: Text.PlainText
        color: SaylPalette.accent
        font.pixelSize: 12
        font.weight: Font.DemiBold
    }
}
