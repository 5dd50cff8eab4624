import QtQuick
import QtQuick.Shapes
import Qt5Compat.GraphicalEffects as Effects
import Sayl.Ui

// The sphere of the orb: a violet body whose skin is nine soft colour pools on the moving 3 by 3
// mesh, shading, the voice line and a highlight, clipped to a circle with a bright rim. Drawn the
// same in light and dark appearance.
Item {
    id: root
    property var frame
    readonly property real s: width

    Item {
        id: body
        anchors.fill: parent
        layer.enabled: true
        layer.effect: Effects.OpacityMask { maskSource: circle }

        Rectangle {
            anchors.fill: parent
            color: "#8B5CF6"
        }

        // The mesh reaches beyond the clip, as a stretched skin would. Each pool's colour changes
        // every frame, so it is a shader's uniform: a gradient of it would be a new texture each
        // frame, which the scene graph keeps. The software renderer, which runs no shaders, paints
        // the gradient afresh each frame and keeps nothing.
        Item {
            width: 1.3 * root.s
            height: 1.3 * root.s
            anchors.centerIn: parent
            Repeater {
                model: 9
                delegate: Loader {
                    required property int index
                    readonly property real px: root.frame.meshPoints[2 * index] * parent.width
                    readonly property real py: root.frame.meshPoints[2 * index + 1] * parent.height
                    readonly property color c: root.frame.meshColors[index]
                    readonly property real r: 0.5 * parent.width
                    x: px - r
                    y: py - r
                    width: 2 * r
                    height: 2 * r
                    sourceComponent: GraphicsInfo.api === GraphicsInfo.Software ? paintedPool : shaderPool
                }
            }
        }

        Component {
            id: shaderPool
            ShaderEffect {
                readonly property vector4d tint: Qt.vector4d(parent.c.r, parent.c.g, parent.c.b, parent.c.a)
                fragmentShader: "qrc:/ui/design/shaders/orb_pool.frag.qsb"
            }
        }

        Component {
            id: paintedPool
            Shape {
                readonly property real r: parent.r
                readonly property color c: parent.c
                ShapePath {
                    strokeColor: "transparent"
                    fillGradient: RadialGradient {
                        centerX: r; centerY: r; focalX: r; focalY: r
                        centerRadius: r
                        GradientStop { position: 0; color: c }
                        GradientStop { position: 0.55; color: Qt.rgba(c.r, c.g, c.b, 0.55) }
                        GradientStop { position: 1; color: Qt.rgba(c.r, c.g, c.b, 0) }
                    }
                    PathAngleArc { centerX: r; centerY: r; radiusX: r; radiusY: r; startAngle: 0; sweepAngle: 360 }
                }
            }
        }

        // Shading from the upper left.
        Shape {
            anchors.fill: parent
            ShapePath {
                strokeColor: "transparent"
                fillGradient: RadialGradient {
                    centerX: 0.38 * root.s; centerY: 0.32 * root.s
                    focalX: centerX; focalY: centerY
                    focalRadius: 0.1 * root.s
                    centerRadius: 0.62 * root.s
                    GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0) }
                    GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.3) }
                }
                startX: 0; startY: 0
                PathLine { x: root.s; y: 0 }
                PathLine { x: root.s; y: root.s }
                PathLine { x: 0; y: root.s }
                PathLine { x: 0; y: 0 }
            }
        }

        OrbVoiceLine {
            width: 0.8 * root.s
            height: 0.5 * root.s
            anchors.centerIn: parent
            phase: root.frame.linePhase
            amplitude: root.frame.lineAmplitude
            lineWidth: root.frame.lineWidth
            brightness: root.frame.lineBrightness
        }

        Rectangle {
            width: 0.56 * root.s
            height: 0.3 * root.s
            radius: height / 2
            x: (root.s - width) / 2 - 0.08 * root.s
            y: (root.s - height) / 2 - 0.26 * root.s
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.5) }
                GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0) }
            }
            layer.enabled: true
            layer.effect: Effects.FastBlur { radius: 6; transparentBorder: true }
        }
    }

    Rectangle {
        id: circle
        anchors.fill: parent
        radius: width / 2
        visible: false
    }

    // The rim: bright at the top, fading towards the bottom.
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.35)
    }
}
