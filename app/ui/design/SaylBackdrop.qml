import QtQuick
import QtQuick.Shapes
import Sayl.Ui

// The window backdrop: the canvas colour with two soft glows from the top. It is drawn once and
// kept as a picture, redrawn only when the window's size or the palette changes: drawn in
// software, as on many desktops, its two window-sized gradients cost most of every frame, and a
// window redraws whenever anything on it moves.
Item {
    id: root
    Accessible.ignored: true
    layer.enabled: true

    Rectangle {
        anchors.fill: parent
        color: SaylPalette.canvas
    }

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeColor: "transparent"
            fillGradient: RadialGradient {
                centerX: root.width * 0.3; centerY: 0
                focalX: centerX; focalY: centerY
                centerRadius: 460
                GradientStop { position: 0; color: Qt.rgba(SaylPalette.glowIndigo.r, SaylPalette.glowIndigo.g, SaylPalette.glowIndigo.b, SaylPalette.dark ? 0.16 : 0.09) }
                GradientStop { position: 1; color: "transparent" }
            }
            startX: 0; startY: 0
            PathLine { x: root.width; y: 0 }
            PathLine { x: root.width; y: root.height }
            PathLine { x: 0; y: root.height }
            PathLine { x: 0; y: 0 }
        }
        ShapePath {
            strokeColor: "transparent"
            fillGradient: RadialGradient {
                centerX: root.width; centerY: root.height * 0.1
                focalX: centerX; focalY: centerY
                centerRadius: 320
                GradientStop { position: 0; color: Qt.rgba(SaylPalette.glowPink.r, SaylPalette.glowPink.g, SaylPalette.glowPink.b, SaylPalette.dark ? 0.07 : 0.04) }
                GradientStop { position: 1; color: "transparent" }
            }
            startX: 0; startY: 0
            PathLine { x: root.width; y: 0 }
            PathLine { x: root.width; y: root.height }
            PathLine { x: 0; y: root.height }
            PathLine { x: 0; y: 0 }
        }
    }
}
