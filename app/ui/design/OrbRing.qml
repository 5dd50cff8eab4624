import QtQuick
import QtQuick.Shapes
import Sayl.Ui

// One ring of the orb's ripples: a thin band of light 120 points across, whatever the orb's size.
Shape {
    id: root
    property bool dark: false
    width: 120
    height: 120
    ShapePath {
        strokeColor: "transparent"
        fillGradient: RadialGradient {
            centerX: 60; centerY: 60; focalX: 60; focalY: 60
            centerRadius: 60
            GradientStop { position: 0.70; color: "transparent" }
            GradientStop { position: 0.80; color: Qt.rgba(1, 1, 1, 0.10) }
            GradientStop { position: 0.89; color: Qt.rgba(SaylPalette.glowIndigo.r, SaylPalette.glowIndigo.g, SaylPalette.glowIndigo.b, 0.42) }
            GradientStop { position: 0.95; color: Qt.rgba(SaylPalette.glowViolet.r, SaylPalette.glowViolet.g, SaylPalette.glowViolet.b, 0.14) }
            GradientStop { position: 1.0; color: "transparent" }
        }
        PathAngleArc { centerX: 60; centerY: 60; radiusX: 60; radiusY: 60; startAngle: 0; sweepAngle: 360 }
    }
}
