import QtQuick
import QtQuick.Shapes
import Sayl.Ui

// The progress of a model download: a faint track and an arc from the top, clockwise; a spinning
// arc while the download is stalled or has barely begun.
Item {
    id: root
    property real progress: 0
    property real size: 18
    property real lineWidth: 2
    property color tint: SaylPalette.accent
    property bool forceIndeterminate: false

    readonly property bool indeterminate: ComponentTexts.ringIsIndeterminate(progress, forceIndeterminate)
    readonly property real radius: (size - lineWidth) / 2
    onIndeterminateChanged: arc.rotation = 0

    width: size
    height: size
    Accessible.role: Accessible.ProgressBar
    Accessible.name: qsTr("Download progress")
    Accessible.description: ComponentTexts.ringValue(progress, forceIndeterminate)

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeColor: Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0.2)
            strokeWidth: root.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.FlatCap
            PathAngleArc {
                centerX: root.size / 2; centerY: root.size / 2
                radiusX: root.radius; radiusY: root.radius
                startAngle: 0; sweepAngle: 360
            }
        }
    }

    Shape {
        id: arc
        anchors.fill: parent
        property real shown: Math.min(root.progress, 1)
        Behavior on shown { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
        // Starts again from the top each time it comes on screen.
        rotation: 0
        RotationAnimator on rotation {
            from: 0; to: 360
            duration: 1000
            loops: Animation.Infinite
            running: root.indeterminate && root.visible
        }
        ShapePath {
            strokeColor: root.tint
            strokeWidth: root.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: root.size / 2; centerY: root.size / 2
                radiusX: root.radius; radiusY: root.radius
                startAngle: -90
                sweepAngle: 360 * (root.indeterminate ? 0.3 : arc.shown)
            }
        }
    }
}
