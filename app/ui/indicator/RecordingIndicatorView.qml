import QtQuick
import Qt5Compat.GraphicalEffects
import Sayl.Ui
import "../motion"

// The pill (status dot, level or writing lines or failure label) and the live transcript bubble
// on the screen-centre side of it. Always dark.
Item {
    id: root
    property var model
    property bool compositing: true
    // The levels of the recording shown go to the level log; a preview's are made up.
    property bool logsLevels: true
    // Held still by the owner: the dot stops pulsing and the level keeps the frame it shows.
    property bool paused: false
    readonly property bool reduceMotion: Accessibility.reduceMotion
    readonly property color coral: "#FF6A66"

    implicitWidth: Math.max(pill.width, bubble.visible ? bubble.width : 0)
    implicitHeight: column.implicitHeight

    Column {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8

        Item {
            width: 1
            height: bubble.height
            visible: root.model.atBottom && bubble.visible
        }

        Item {
            id: pill
            objectName: "pill"
            anchors.horizontalCenter: parent.horizontalCenter
            // Comes in growing from 0.96 as it fades in, and leaves the same way.
            readonly property bool shown: root.model.pillShown
            visible: shown || opacity > 0
            // A failure's reason may need more room than the level display.
            width: root.model.showsFailure ? Math.max(163, failureRow.implicitWidth + 45) : 163
            height: 44
            opacity: entrance.value
            scale: 0.96 + 0.04 * entrance.value
            // Stepped by a timer: a Qt Quick animation here would redraw the main window too at
            // every step, just as the paste is made.
            TimedTransition {
                id: entrance
                duration: root.model.statusDuration(root.reduceMotion)
                easing: root.model.statusEasing(root.reduceMotion)
                to: pill.shown ? 1 : 0
            }

            Accessible.role: Accessible.StaticText
            Accessible.name: root.model.accessibleLabel

            DropShadow {
                visible: root.compositing
                anchors.fill: glass
                source: glass
                radius: 18
                verticalOffset: 4
                color: root.model.shadowColor
            }

            GlassBacking {
                id: glass
                anchors.fill: parent
                compositing: root.compositing
            }

            Item {
                id: shaderBackground
                anchors.fill: parent
                visible: root.model.showsShader
                layer.enabled: visible
                layer.effect: OpacityMask {
                    maskSource: Rectangle { width: pill.width; height: pill.height; radius: pill.height / 2 }
                }
                Loader {
                    anchors.fill: parent
                    active: root.model.showsShader
                    sourceComponent: LevelDisplay {
                        style: root.model.style
                        level: root.model.level
                        peak: root.model.peak
                        speechBandShare: root.model.speechBandShare
                        sampleSequence: root.model.sampleSequence
                        logsLevels: root.logsLevels
                        paused: root.paused
                        reduceMotion: Accessibility.reduceMotion
                    }
                }
            }

            Row {
                anchors.centerIn: parent
                spacing: 10

                Item {
                    id: dot
                    width: 7
                    height: 7
                    anchors.verticalCenter: parent.verticalCenter
                    readonly property bool recording: root.model.status === "recording"
                    readonly property real d: recording && !root.reduceMotion
                                              ? Math.sin(3.5 * dotClock.time) * 0.5 + 0.5 : 0.5
                    opacity: recording ? 0.7 + 0.3 * d : 1

                    OnScreenClock {
                        id: dotClock
                        host: dot
                        fps: 30
                        held: !dot.recording || root.paused
                    }
                    RectangularGlow {
                        visible: root.compositing
                        anchors.fill: dotCircle
                        glowRadius: dot.recording ? 3 + 3 * dot.d : 4
                        spread: 0.2
                        cornerRadius: 3.5 + glowRadius
                        color: Qt.rgba(dotCircle.color.r, dotCircle.color.g, dotCircle.color.b,
                                       dot.recording ? 0.5 + 0.5 * dot.d : 0.8)
                    }
                    Rectangle {
                        id: dotCircle
                        anchors.fill: parent
                        radius: 3.5
                        color: root.model.dotColor
                    }
                }

                Item {
                    width: root.model.showsFailure ? Math.max(118, failureRow.implicitWidth) : 118
                    height: 26

                    LevelDisplay {
                        objectName: "indicatorBars"
                        visible: root.model.showsBars
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        height: 34
                        style: "bars"
                        level: root.model.level
                        peak: root.model.peak
                        speechBandShare: root.model.speechBandShare
                        sampleSequence: root.model.sampleSequence
                        logsLevels: root.logsLevels
                        paused: root.paused
                        reduceMotion: Accessibility.reduceMotion
                    }

                    Loader {
                        anchors.verticalCenter: parent.verticalCenter
                        active: root.model.showsWritingLines
                        sourceComponent: WritingLinesIndicator {
                            lineWidth: 118
                            tint: SaylPalette.glowIndigo
                            lineHeight: 3
                            spacing: 4
                            widths: [1.0, 0.84, 0.58]
                            dark: true
                        }
                    }

                    Row {
                        id: failureRow
                        visible: root.model.showsFailure
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        Image {
                            width: 12
                            height: 12
                            anchors.verticalCenter: parent.verticalCenter
                            source: Glyphs.glyphImage("exclamationmark.circle.fill")
                            sourceSize: Qt.size(24, 24)
                            layer.enabled: true
                            layer.effect: ColorOverlay { color: root.coral }
                        }
                        Text {
                            text: root.model.failureText
                            textFormat: Text.PlainText
                            color: root.coral
                            font.pixelSize: 11
                            font.weight: Font.Medium
                            maximumLineCount: 1
                        }
                    }
                }
            }

            GlassRim {
                anchors.fill: parent
            }
        }

        Item {
            width: 1
            height: bubble.height
            visible: !root.model.atBottom && bubble.visible
        }
    }

    Item {
        id: bubble
        objectName: "bubble"
        visible: root.model.bubbleShown
        anchors.horizontalCenter: parent.horizontalCenter
        y: root.model.atBottom ? 0 : pill.height + column.spacing
        width: Math.min(480, transcript.implicitWidth + 28)
        height: transcript.height + 18
        Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }

        GlassBacking {
            anchors.fill: parent
            radius: 12
            compositing: root.compositing
        }

        Text {
            id: transcript
            objectName: "transcript"
            x: 14
            y: 9
            width: Math.min(implicitWidth, 480 - 28)
            text: root.model.bubbleText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            color: Qt.rgba(1, 1, 1, 0.92)
            font.pixelSize: 13
        }

        GlassRim {
            anchors.fill: parent
            radius: 12
        }
    }
}
