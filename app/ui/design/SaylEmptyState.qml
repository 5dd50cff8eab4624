import QtQuick
import QtQuick.Shapes
import Qt5Compat.GraphicalEffects as Effects
import Sayl.Ui

// A glyph in a soft glow, a title and a message: what a list shows when it has nothing.
Column {
    id: root
    property string glyph
    property string title
    property string message

    spacing: 12
    leftPadding: 32
    rightPadding: 32
    Accessible.role: Accessible.StaticText
    Accessible.name: title + ". " + message

    Item {
        width: 88
        height: 88
        anchors.horizontalCenter: parent.horizontalCenter

        Shape {
            anchors.fill: parent
            ShapePath {
                strokeColor: "transparent"
                fillGradient: RadialGradient {
                    centerX: 44; centerY: 44; focalX: 44; focalY: 44
                    centerRadius: 44
                    GradientStop { position: 0; color: Qt.rgba(SaylPalette.glowIndigo.r, SaylPalette.glowIndigo.g, SaylPalette.glowIndigo.b, 0.22) }
                    GradientStop { position: 1; color: "transparent" }
                }
                startX: 44; startY: 0
                PathArc { x: 44; y: 88; radiusX: 44; radiusY: 44 }
                PathArc { x: 44; y: 0; radiusX: 44; radiusY: 44 }
            }
        }
        Image {
            id: glyphImage
            anchors.centerIn: parent
            width: 36
            height: 36
            sourceSize: Qt.size(72, 72)
            source: Glyphs.glyphImage(root.glyph)
            layer.enabled: true
            layer.effect: Effects.ColorOverlay { color: SaylPalette.accent }
        }
    }

    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: root.title
        textFormat: Text.PlainText
        color: SaylPalette.ink
        font.pixelSize: Qt.application.font.pixelSize > 0 ? Qt.application.font.pixelSize * 1.5 : 20
        font.weight: Font.DemiBold
    }

    Text {
        width: Math.min(implicitWidth, (root.parent ? root.parent.width : 400) - 64)
        anchors.horizontalCenter: parent.horizontalCenter
        text: root.message
        textFormat: Text.PlainText
        color: SaylPalette.inkSecondary
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }
}
