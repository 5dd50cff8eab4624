import QtQuick
import Sayl.Ui
import "../motion"

// A live sample of the recording pill in one visualizer style, on the dark stage, for the
// settings' style choice. Its motion is ambient: it stands still, whole, while its window is not
// shown or the application is not the active one or nobody touched it for a while, as every
// frame drawn in software costs the machine much of a core; the user's next touch moves it again.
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

    WindowBoundClock {
        id: previewClock
        objectName: "previewClock"
        host: root
        fps: 60
        pausesInBackground: true
        paused: Accessibility.reduceMotion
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
        paused: !previewClock.running
    }
}
