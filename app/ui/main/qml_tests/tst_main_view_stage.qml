import QtQuick
import QtTest
import Sayl.Ui

// Which stage the main window shows for a recording, with the application active and in the
// background.
Item {
    id: top
    width: 520
    height: 680

    Loader {
        id: loader
        anchors.fill: parent
        source: "qrc:/ui/main/MainView.qml"
    }

    TestCase {
        name: "MainViewStage"
        when: windowShown

        function init() {
            driver.reset()
            driver.settle()
            loader.item.attended = true
            compare(loader.item.shownPhase, 0)
        }

        function cleanup() {
            loader.item.attended = Qt.binding(() => Qt.application.state === Qt.ApplicationActive)
        }

        // Each step: the recording as the services say it is, and the stage shown then.
        function test_aRecordingsStages_data() {
            return [
                {tag: "a hot-key dictation in the background changes nothing",
                 attended: false, hotkey: true, recording: 0, processing: 0, after: 0},
                {tag: "a hot-key dictation in the window shows",
                 attended: true, hotkey: true, recording: 1, processing: 2, after: 0},
                {tag: "a note shows in the background too",
                 attended: false, hotkey: false, recording: 1, processing: 2, after: 0},
            ]
        }

        function test_aRecordingsStages(data) {
            loader.item.attended = data.attended
            driver.setRecording(true, data.hotkey)
            driver.settle()
            compare(loader.item.shownPhase, data.recording, "recording")
            // As the coordinator stops: the hot key lets go, the work is claimed, the recording
            // ends.
            driver.setRecording(true, false)
            driver.setProcessing(true)
            driver.setRecording(false, false)
            driver.settle()
            compare(loader.item.shownPhase, data.processing, "processing")
            driver.setProcessing(false)
            driver.settle()
            compare(loader.item.shownPhase, data.after, "after")
        }

        function test_aHeldStageCatchesUpWhenTheApplicationIsActiveAgain() {
            loader.item.attended = false
            driver.setRecording(true, true)
            driver.settle()
            compare(loader.item.shownPhase, 0)
            loader.item.attended = true
            compare(loader.item.shownPhase, 1)
            driver.setRecording(false, false)
            driver.settle()
        }
    }
}
