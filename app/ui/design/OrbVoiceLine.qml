import QtQuick
import QtQuick.Shapes
import Qt5Compat.GraphicalEffects as Effects

// The glowing line across the orb: a wave of `cycles` periods whose swing settles towards both
// ends, drawn as a path with a soft glow.
Item {
    id: root
    property real phase: 0
    property real amplitude: 0
    property real lineWidth: 1.5
    property real brightness: 1
    property real cycles: 2.0
    property real settle: 0.66

    readonly property int samples: 48
    readonly property var points: {
        const list = []
        for (let i = 0; i <= samples; ++i) {
            const u = i / samples
            const envelope = Math.pow(Math.sin(Math.PI * u), 1 / Math.max(settle, 0.01))
            const y = height / 2 + amplitude * envelope * Math.sin(2 * Math.PI * cycles * u + 2 * Math.PI * phase)
            list.push(Qt.point(u * width, y))
        }
        return list
    }

    Shape {
        id: wave
        anchors.fill: parent
        layer.enabled: true
        layer.effect: Effects.Glow {
            radius: 6
            samples: 13
            color: Qt.rgba(1, 1, 1, 0.8 * root.brightness)
            transparentBorder: true
        }
        ShapePath {
            strokeColor: Qt.rgba(1, 1, 1, root.brightness)
            strokeWidth: root.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathPolyline { path: root.points }
        }
    }
}
