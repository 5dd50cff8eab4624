import QtQuick
import QtQuick.Shapes
import Qt5Compat.GraphicalEffects as Effects

// The glowing line across the orb: a wave of `cycles` periods whose swing settles towards both
// ends. A fragment shader draws it; the software renderer, which runs no shaders, gets the same
// wave as a path with a glow.
Item {
    id: root
    property real phase: 0
    property real amplitude: 0
    property real lineWidth: 1.5
    property real brightness: 1
    property real cycles: 2.0
    property real settle: 0.66

    Loader {
        anchors.fill: parent
        sourceComponent: GraphicsInfo.api === GraphicsInfo.Software ? pathLine : shaderLine
    }

    Component {
        id: shaderLine
        ShaderEffect {
            readonly property size size: Qt.size(width, height)
            readonly property real phase: root.phase
            readonly property real amplitude: root.amplitude
            readonly property real lineWidth: root.lineWidth
            readonly property real brightness: root.brightness
            readonly property real cycles: root.cycles
            readonly property real settle: root.settle
            fragmentShader: "qrc:/ui/design/shaders/voice_line.frag.qsb"
        }
    }

    Component {
        id: pathLine
        Shape {
            readonly property int samples: 48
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
                PathPolyline {
                    path: {
                        const list = []
                        for (let i = 0; i <= samples; ++i) {
                            const u = i / samples
                            const envelope = Math.pow(Math.sin(Math.PI * u), 1 / Math.max(root.settle, 0.01))
                            const y = root.height / 2 + root.amplitude * envelope
                                      * Math.sin(2 * Math.PI * (root.cycles * u + root.phase))
                            list.push(Qt.point(u * root.width, y))
                        }
                        return list
                    }
                }
            }
        }
    }
}
