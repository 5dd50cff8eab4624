import QtQuick
import QtQuick.Shapes
import Sayl.Ui

// A small determinate progress ring: a faint track and an arc from the top, clockwise.
Shape {
    id: root
    property real progress: 0
    property real size: 18
    property real lineWidth: 2
    property color tint: SaylPalette.accent
    width: size
    height: size
    Accessible.role: Accessible.ProgressBar
    Accessible.name: qsTr("Download progress")

    ShapePath {
        strokeColor: Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0.2)
        strokeWidth: root.lineWidth
        fillColor: "transparent"
        PathAngleArc {
            centerX: root.size / 2; centerY: root.size / 2
            radiusX: (root.size - root.lineWidth) / 2; radiusY: radiusX
            startAngle: 0; sweepAngle: 360
        }
    }
    ShapePath {
        strokeColor: root.tint
        strokeWidth: root.lineWidth
        fillColor: "transparent"
        capStyle: ShapePath.RoundCap
        PathAngleArc {
            centerX: root.size / 2; centerY: root.size / 2
            radiusX: (root.size - root.lineWidth) / 2; radiusY: radiusX
            startAngle: -90; sweepAngle: 360 * Math.min(root.progress, 1)
        }
    }
}
