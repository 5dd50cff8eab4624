import QtQuick
import QtQuick.Window
import Sayl.Ui

// Capsule lines with highlights sweeping left to right, each line 0.35 s behind the one above:
// shown while text is being written. A still frame under reduced motion.
Item {
    id: root
    property real lineWidth: 118
    property color tint: SaylPalette.glowIndigo
    property real lineHeight: 3
    property real spacing: 4
    property var widths: [1.0, 0.84, 0.58]
    property bool dark: SaylPalette.dark
    property alias pausesInBackground: clock.pausesInBackground

    implicitWidth: lineWidth
    implicitHeight: column.implicitHeight
    Accessible.ignored: true

    OnScreenClock {
        id: clock
        objectName: "writingClock"
        host: root
        fps: 30
    }

    Column {
        id: column
        spacing: root.spacing
        Repeater {
            model: root.widths
            delegate: Item {
                id: line
                required property real modelData
                required property int index
                readonly property real w: root.lineWidth * modelData
                readonly property real phase: {
                    const shifted = clock.time - 0.35 * index
                    const wrapped = shifted - 2.4 * Math.floor(shifted / 2.4)
                    return wrapped / 2.4
                }
                width: w
                height: root.lineHeight
                clip: true

                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: root.dark ? Qt.rgba(1, 1, 1, 0.12) : Qt.rgba(0, 0, 0, 0.10)
                }
                Rectangle {
                    width: 0.45 * line.w
                    height: parent.height
                    radius: height / 2
                    x: 1.45 * line.w * line.phase - 0.45 * line.w
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0) }
                        GradientStop { position: 0.5; color: Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0.9) }
                        GradientStop { position: 1; color: root.dark ? "white" : root.tint }
                    }
                }
            }
        }
    }
}
