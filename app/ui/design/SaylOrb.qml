import QtQuick
import QtQuick.Shapes
import Qt5Compat.GraphicalEffects as Effects
import Sayl.Ui
import "../motion"

// The animated emblem: a violet sphere with a moving skin and a voice line, a turning halo and
// rings pulsing outward. It tilts after the pointer and answers a touch with a ripple. Every
// frame comes from the orb clock alone; the tilt and the last touch are its only state.
Item {
    id: root
    property bool writing: false
    property real diameter: 128
    property bool respondsToTouch: true
    // The owner's press stamp on the orb clock (NaN for none); it wins over the orb's own touch.
    property real pulseAt: NaN
    property bool ownsClick: true
    property bool showsRipples: true

    property real touchedAt: NaN
    property real tiltX: 0
    property real tiltY: 0

    readonly property real side: 1.75 * diameter
    readonly property bool reduced: Accessibility.reduceMotion
    readonly property bool dark: SaylPalette.dark
    readonly property var frame: OrbFrames.frame(clock.time, diameter, pulseAt, touchedAt,
                                                 writing, dark)
    readonly property real clockNow: clock.time

    implicitWidth: side
    implicitHeight: side
    Accessible.ignored: true

    WindowBoundClock {
        id: clock
        objectName: "orbClock"
        host: root
        fps: 15
        pausesInBackground: true
    }

    Item {
        id: content
        width: root.side
        height: root.side
        anchors.centerIn: parent

        // Qt projects a rotation about x or y with its own fixed viewing distance.
        transform: Rotation {
            readonly property var r: OrbFrames.tilt(root.tiltX, root.tiltY)
            origin.x: content.width / 2
            origin.y: content.height / 2
            axis { x: r.axisX; y: r.axisY; z: 0 }
            angle: r.angle
        }

        // The halo, turning slowly behind everything.
        Item {
            width: 1.6 * root.diameter
            height: width
            anchors.centerIn: parent
            rotation: root.frame.auraAngle
            scale: root.frame.auraScale
            opacity: root.dark ? 0.5 : 0.3
            layer.enabled: true
            layer.effect: Effects.FastBlur { radius: 52; transparentBorder: true }
            Shape {
                anchors.fill: parent
                anchors.margins: 28
                ShapePath {
                    strokeColor: "transparent"
                    fillGradient: ConicalGradient {
                        centerX: (root.diameter * 1.6 - 56) / 2
                        centerY: centerX
                        angle: 0
                        GradientStop { position: 0; color: SaylPalette.glowIndigo }
                        GradientStop { position: 0.25; color: SaylPalette.glowViolet }
                        GradientStop { position: 0.5; color: Qt.rgba(SaylPalette.glowPink.r, SaylPalette.glowPink.g, SaylPalette.glowPink.b, 0.7) }
                        GradientStop { position: 0.75; color: Qt.rgba(SaylPalette.glowCyan.r, SaylPalette.glowCyan.g, SaylPalette.glowCyan.b, 0.6) }
                        GradientStop { position: 1; color: SaylPalette.glowIndigo }
                    }
                    PathAngleArc {
                        centerX: (root.diameter * 1.6 - 56) / 2
                        centerY: centerX
                        radiusX: centerX; radiusY: centerX
                        startAngle: 0; sweepAngle: 360
                    }
                }
            }
        }

        // The rings: two that repeat and one for the last touch; none under reduced motion.
        Repeater {
            model: root.showsRipples && !root.reduced ? 3 : 0
            delegate: Item {
                required property int index
                readonly property var ring: root.frame.rings[index]
                visible: ring.visible
                width: root.diameter
                height: root.diameter
                anchors.centerIn: parent
                scale: ring.scale
                opacity: ring.opacity
                OrbRing {
                    anchors.centerIn: parent
                    dark: root.dark
                }
            }
        }

        OrbSphere {
            width: root.diameter
            height: root.diameter
            anchors.centerIn: parent
            scale: root.frame.sphereScale
            frame: root.frame
        }
    }

    // Hover and touch answer only inside the circle around the sphere.
    MouseArea {
        id: pointer
        readonly property real radius: 0.62 * root.side / 2
        anchors.fill: parent
        hoverEnabled: root.respondsToTouch && !root.reduced
        acceptedButtons: root.ownsClick ? Qt.LeftButton : Qt.NoButton
        function inside(x, y) {
            return Math.hypot(x - width / 2, y - height / 2) <= radius
        }
        onPositionChanged: (mouse) => {
            if (!hoverEnabled || !inside(mouse.x, mouse.y)) {
                root.tiltX = 0
                root.tiltY = 0
                return
            }
            root.tiltX = Math.max(-60, Math.min(60, 0.7 * (mouse.x - width / 2)))
            root.tiltY = Math.max(-60, Math.min(60, 0.7 * (mouse.y - height / 2)))
        }
        onExited: {
            root.tiltX = 0
            root.tiltY = 0
        }
        onPressed: (mouse) => { mouse.accepted = inside(mouse.x, mouse.y) }
        onClicked: {
            if (root.respondsToTouch && !root.reduced) root.touchedAt = clock.time
        }
    }

    // Following the pointer settles; letting go springs back a little livelier.
    Behavior on tiltX {
        NumberAnimation {
            duration: pointer.containsMouse ? Motion.settleDuration : Motion.springBackDuration
            easing: pointer.containsMouse ? Motion.settle : Motion.springBack
        }
    }
    Behavior on tiltY {
        NumberAnimation {
            duration: pointer.containsMouse ? Motion.settleDuration : Motion.springBackDuration
            easing: pointer.containsMouse ? Motion.settle : Motion.springBack
        }
    }
}
