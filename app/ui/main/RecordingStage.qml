import QtQuick
import Qt5Compat.GraphicalEffects
import Sayl.Ui

// What the main window shows while any recording runs: the live level on a rounded stage with
// the stop button on it and a glow that grows with the voice, the elapsed time and a hint.
Column {
    id: root
    property var view
    signal stopRequested()

    // From the stage's top to the centre of the level display.
    readonly property real heroCentre: 48

    spacing: 22

    Item {
        id: stageArea
        width: Math.min(root.width, 440 + 56)
        height: 96
        anchors.horizontalCenter: parent.horizontalCenter

        RectangularGlow {
            anchors.fill: stage
            glowRadius: 16
            spread: 0.1
            cornerRadius: 24 + glowRadius
            color: root.view.stageGlowColor
        }

        Rectangle {
            id: stage
            anchors.fill: parent
            anchors.leftMargin: 28
            anchors.rightMargin: 28
            radius: 24
            color: SaylPalette.dark ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(1, 1, 1, 0.7)
            border.width: 0.75
            border.color: SaylPalette.hairline
            clip: true

            LevelDisplay {
                objectName: "stageLevel"
                anchors.fill: parent
                style: root.view.visualizerStyle
                level: root.view.meterLevel
                peak: root.view.meterPeak
                speechBandShare: root.view.meterSpeechBandShare
                sampleSequence: root.view.meterSequence
                floorHint: 0
                logsLevels: true
                reduceMotion: Accessibility.reduceMotion
            }
        }

        StageStopButton {
            id: stopButton
            objectName: "stopButton"
            anchors.centerIn: stage
            size: 56
            onActivated: root.stopRequested()
            ToolTipArea { text: qsTr("Stop and transcribe (%1)").arg(root.view.shortcutText("Ctrl+R")) }
        }
    }

    Column {
        spacing: 8
        anchors.horizontalCenter: parent.horizontalCenter
        DurationDisplay {
            objectName: "recordingDuration"
            anchors.horizontalCenter: parent.horizontalCenter
            main: root.view.durationText
            tenths: root.view.durationTenths
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Click to stop")
            textFormat: Text.PlainText
            font.pixelSize: Qt.application.font.pixelSize + 2
            color: SaylPalette.inkSecondary
            Accessible.ignored: true
        }
    }
}
