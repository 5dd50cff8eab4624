import QtQuick
import QtTest
import Sayl.Ui

// What the main window shows for a recording, with the application active and in the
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
            compare(stage(), 0)
        }

        function cleanup() {
            loader.item.attended = Qt.binding(() => Qt.application.state === Qt.ApplicationActive)
        }

        // The stage shown: idle, recording, processing or result.
        function stage() {
            return ["idleStage", "recordingStage", "processingStage", "resultStage"]
                .findIndex(name => findChild(loader.item, name).active)
        }

        // What the window shows: the stage, whether the recording's Discard and the idle
        // toolbar's History show, and whether the orb is greyed.
        function shown() {
            return [stage(), findChild(loader.item, "discardButton").visible,
                    findChild(loader.item, "historyButton").visible,
                    findChild(loader.item, "orbButton").isDisabled]
        }

        // Each step: the recording as the services say it is, and what the window shows then.
        function test_aRecordingsStages_data() {
            return [
                {tag: "a hot-key dictation in the background changes nothing",
                 attended: false, hotkey: true, recording: [0, false, true, false],
                 processing: [0, false, true, false], after: [0, false, true, false]},
                {tag: "a hot-key dictation in the window shows",
                 attended: true, hotkey: true, recording: [1, true, false, false],
                 processing: [2, false, false, true], after: [0, false, true, false]},
                {tag: "a note shows in the background too",
                 attended: false, hotkey: false, recording: [1, true, false, false],
                 processing: [2, false, false, true], after: [0, false, true, false]},
            ]
        }

        function test_aRecordingsStages(data) {
            loader.item.attended = data.attended
            if (data.hotkey)
                driver.startHotkeyDictation()
            else
                driver.setRecording(true, false)
            driver.settle()
            compare(shown(), data.recording, "recording")
            // As the coordinator stops: the hot key lets go, the work is claimed, the recording
            // ends.
            driver.setRecording(true, false)
            driver.setProcessing(true)
            driver.setRecording(false, false)
            driver.settle()
            compare(shown(), data.processing, "processing")
            driver.setProcessing(false)
            driver.settle()
            compare(shown(), data.after, "after")
        }

        // The launch loads the model with nothing recorded: the stage says so until it is gone,
        // and never that something is being transcribed.
        function test_aModelLoadAtLaunchNeverSaysTranscribing() {
            const label = findChild(loader.item, "processingLabel")
            const processing = findChild(loader.item, "processingStage")
            const said = []
            const note = () => said.push(label.text)
            label.textChanged.connect(note)
            driver.setLoadingModel(true)
            driver.settle()
            compare(stage(), 2)
            compare(label.text, "Loading model")
            driver.setLoadingModel(false)
            driver.settle()
            compare(stage(), 0)
            tryCompare(processing, "visible", false)
            label.textChanged.disconnect(note)
            compare(said.indexOf("Transcribing"), -1, said.join(", "))

            // A transcription says what it is.
            driver.setProcessing(true)
            driver.settle()
            compare(label.text, "Transcribing")
            driver.setProcessing(false)
            driver.settle()
        }

        function test_aHeldWindowFollowsNoneOfTheRecordingsValuesUntilItShows() {
            loader.item.attended = false
            driver.startHotkeyDictation()
            driver.settle()
            const duration = findChild(loader.item, "recordingDuration")
            const before = duration.main + duration.tenths
            driver.setMeter(0.5, 62.35)
            compare(duration.main + duration.tenths, before)
            loader.item.attended = true
            tryCompare(duration, "tenths", ".3")
            compare(duration.main, "01:02")
            driver.setRecording(false, false)
            driver.settle()
        }

        function test_aDictationTheWindowShowedGoesOnShowingInTheBackground() {
            driver.startHotkeyDictation()
            driver.settle()
            compare(stage(), 1)
            loader.item.attended = false
            driver.setMeter(0.5, 3.25)
            compare(findChild(loader.item, "recordingDuration").tenths, ".2")
            driver.setRecording(true, false)
            driver.setProcessing(true)
            driver.setRecording(false, false)
            driver.settle()
            compare(stage(), 2)
            driver.setProcessing(false)
            driver.settle()
        }

        function test_aHeldWindowCatchesUpWhenTheApplicationIsActiveAgain() {
            loader.item.attended = false
            driver.setRecording(true, true)
            driver.settle()
            compare(stage(), 0)
            loader.item.attended = true
            compare(stage(), 1)
            driver.setRecording(false, false)
            driver.settle()
        }
    }
}
