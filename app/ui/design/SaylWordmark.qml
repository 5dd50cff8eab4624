import QtQuick
import Qt5Compat.GraphicalEffects
import Sayl.Ui

// The product's name, from ink to accent.
Item {
    id: root
    property real size: 26

    implicitWidth: word.implicitWidth
    implicitHeight: word.implicitHeight
    Accessible.role: Accessible.Heading
    Accessible.name: word.text

    Text {
        id: word
        text: "sayl"
        visible: false
        textFormat: Text.PlainText
        font.pixelSize: root.size
        font.weight: Font.DemiBold
        font.letterSpacing: -0.3
    }

    LinearGradient {
        anchors.fill: word
        source: word
        start: Qt.point(0, 0)
        end: Qt.point(word.width, 0)
        gradient: Gradient {
            GradientStop { position: 0; color: SaylPalette.ink }
            GradientStop { position: 1; color: SaylPalette.accent }
        }
    }
}
