import QtQuick
import Sayl.Ui

// A live sample of the recording pill in one visualizer style, on the dark stage, for the
// settings' style choice.
Item {
    id: root
    property string style: "bars"

    implicitWidth: indicatorView.implicitWidth + 36
    implicitHeight: indicatorView.implicitHeight + 36

    IndicatorStylePreviewModel {
        id: preview
        style: root.style
        reduceMotion: Accessibility.reduceMotion
    }

    AmbientClock {
        id: previewClock
        fps: 60
        paused: Accessibility.reduceMotion || !root.visible
        onTimeChanged: preview.showTime(time)
    }

    Rectangle {
        anchors.fill: parent
        radius: 10
        gradient: Gradient {
            GradientStop { position: 0; color: "#1A1C30" }
            GradientStop { position: 1; color: "#0B0C14" }
        }
    }

    RecordingIndicatorView {
        id: indicatorView
        objectName: "previewIndicator"
        anchors.centerIn: parent
        model: preview.indicator
        logsLevels: false
    }
}
