import QtQuick
import QtQuick.Controls
import QtTest
import Sayl.Ui

// The keys and clicks of the main window, phase by phase.
Item {
    id: top
    width: 520
    height: 680
    property int returnsSeen: 0
    Keys.onReturnPressed: returnsSeen += 1

    Loader {
        id: loader
        anchors.fill: parent
        focus: true
        source: "qrc:/ui/main/MainView.qml"
    }

    // A page pushed over the stage, as the history is.
    Component {
        id: pushedPage
        Item {}
    }

    TestCase {
        name: "MainViewShortcuts"
        when: windowShown

        function init() {
            child("pages").pop(null, StackView.Immediate)
            driver.reset()
            top.returnsSeen = 0
            top.forceActiveFocus()
            wait(0)
        }

        // A test that stops a note leaves the stop waiting for its recording's answer.
        function cleanup() {
            driver.endPendingStop()
        }

        function child(name) {
            const found = findChild(loader.item, name)
            verify(found !== null, name)
            return found
        }

        // Clicks the dialog's button named `data.button`, or presses `data.key`.
        function answer(dialog, data) {
            tryCompare(dialog, "opened", true)
            if (data.button)
                mouseClick(findChild(dialog.footer, data.button))
            else
                keyClick(data.key)
            driver.settle()
        }

        function test_theErrorAlertClosesAndClearsTheError_data() {
            return [
                { tag: "OK", button: "dialogAction" },
                { tag: "Return", key: Qt.Key_Return },
                { tag: "Escape", key: Qt.Key_Escape },
            ]
        }

        function test_theErrorAlertClosesAndClearsTheError(data) {
            driver.failStart("No speech was heard")
            const alert = child("errorAlert")
            tryCompare(alert, "opened", true)
            compare(findChild(alert.header, "dialogTitle").text, "Error")
            compare(findChild(alert.header, "dialogMessage").text, "No speech was heard")
            compare(findChild(alert.footer, "dialogAction").text, "OK")
            verify(!findChild(alert.footer, "dialogCancel").visible)
            answer(alert, data)
            tryCompare(alert, "visible", false)
            compare(mainViewModel.error, "")
        }

        // Only the button deletes the old model; Return leaves the question up.
        function test_modelUpdatedDeletesTheOldModelOnlyThroughItsButton_data() {
            return [
                { tag: "Delete Old Model", button: "dialogAction", answers: [true], open: false },
                { tag: "Keep It", button: "dialogCancel", answers: [false], open: false },
                { tag: "Escape", key: Qt.Key_Escape, answers: [false], open: false },
                { tag: "Return", key: Qt.Key_Return, answers: [], open: true },
            ]
        }

        function test_modelUpdatedDeletesTheOldModelOnlyThroughItsButton(data) {
            driver.completeUpgrade("You're now using Model B. Delete Model A to free 600 MB?")
            const alert = child("modelUpdatedAlert")
            tryCompare(alert, "opened", true)
            compare(findChild(alert.header, "dialogTitle").text, "Model Updated")
            compare(findChild(alert.footer, "dialogAction").text, "Delete Old Model")
            compare(findChild(alert.footer, "dialogCancel").text, "Keep It")
            answer(alert, data)
            compare(alert.visible, data.open)
            compare(driver.upgradeAnswers(), data.answers)
            if (alert.visible) {
                keyClick(Qt.Key_Escape)
                driver.settle()
                compare(driver.upgradeAnswers(), [false])
            }
        }

        function test_ctrlRStartsANoteOnlyWhenItCan() {
            driver.setReady(false)
            keyClick(Qt.Key_R, Qt.ControlModifier)
            driver.settle()
            compare(driver.starts(), 0)
            driver.setReady(true)
            keyClick(Qt.Key_R, Qt.ControlModifier)
            driver.settle()
            compare(driver.starts(), 1)
        }

        function test_ctrlROnAPushedPageShowsTheStageItActsOn() {
            const pages = child("pages")
            pages.push(pushedPage, {}, StackView.Immediate)
            // Nothing to start: the key leaves the page alone.
            driver.setReady(false)
            keyClick(Qt.Key_R, Qt.ControlModifier)
            driver.settle()
            compare(pages.depth, 2)
            compare(driver.starts(), 0)
            driver.setReady(true)
            keyClick(Qt.Key_R, Qt.ControlModifier)
            driver.settle()
            compare(pages.depth, 1)
            compare(driver.starts(), 1)
            // A recording left for a page is stopped in sight of the stage.
            driver.setRecording(true, false)
            pages.push(pushedPage, {}, StackView.Immediate)
            keyClick(Qt.Key_R, Qt.ControlModifier)
            driver.settle()
            compare(pages.depth, 1)
            compare(driver.stops(), 1)
            compare(driver.starts(), 1)
        }

        // The gear's tooltip names Ctrl+, and the key does what the gear does.
        function test_ctrlCommaOpensTheSettings() {
            verify(child("settingsButton").visible)
            const before = app.settingsOpened()
            keyClick(Qt.Key_Comma, Qt.ControlModifier)
            compare(app.settingsOpened(), before + 1)
        }

        // A page hides the gear, yet the key still opens the settings.
        function test_ctrlCommaOpensTheSettingsFromAPage() {
            child("pages").push(pushedPage, {}, StackView.Immediate)
            verify(!child("settingsButton").visible)
            const before = app.settingsOpened()
            keyClick(Qt.Key_Comma, Qt.ControlModifier)
            compare(app.settingsOpened(), before + 1)
        }

        function test_aDisabledOrbEatsReturn() {
            driver.setReady(false)
            const orb = child("orbButton")
            orb.forceActiveFocus()
            keyClick(Qt.Key_Return)
            driver.settle()
            compare(top.returnsSeen, 0)
            compare(driver.starts(), 0)
            driver.setReady(true)
            keyClick(Qt.Key_Return)
            driver.settle()
            compare(driver.starts(), 1)
        }

        function test_clicksInTheCornersMissTheOrb() {
            const orb = child("orbButton")
            mouseClick(orb, 4, 4)
            mouseClick(orb, orb.width - 4, orb.height - 4)
            driver.settle()
            compare(driver.starts(), 0)
            mouseClick(orb, orb.width / 2, orb.height / 2)
            driver.settle()
            compare(driver.starts(), 1)
        }

        function test_whileRecordingCtrlRStopsEscapeDiscardsAndNavigationIsGone() {
            driver.setRecording(true, false)
            wait(0)
            verify(!child("historyButton").visible)
            verify(!child("settingsButton").visible)
            verify(!child("backButton").visible)
            keyClick(Qt.Key_Escape)
            driver.settle()
            compare(driver.noteCancels(), 1)
            compare(driver.hotkeyCancels(), 0)
            keyClick(Qt.Key_R, Qt.ControlModifier)
            driver.settle()
            compare(driver.stops(), 1)
            compare(driver.starts(), 0)
        }

        function test_escapeCancelsAHotkeyDictationShownInTheWindow() {
            driver.setRecording(true, true)
            wait(0)
            keyClick(Qt.Key_Escape)
            driver.settle()
            compare(driver.hotkeyCancels(), 1)
            compare(driver.noteCancels(), 0)
        }

        function test_theResultPageGoesBackWithCtrlBracket() {
            driver.showResult("hello")
            wait(0)
            verify(child("backButton").visible)
            verify(!child("historyButton").visible)
            keyClick(Qt.Key_BracketLeft, Qt.ControlModifier)
            compare(mainViewModel.hasResult, false)
            verify(child("historyButton").visible)
        }

        function test_newRecordingFromTheResultPageOnlyWhenItCan() {
            driver.showResult("hello")
            driver.setReady(false)
            wait(0)
            verify(!child("newRecordingButton").enabled)
            keyClick(Qt.Key_R, Qt.ControlModifier)
            driver.settle()
            compare(driver.starts(), 0)
            driver.setReady(true)
            keyClick(Qt.Key_R, Qt.ControlModifier)
            driver.settle()
            compare(driver.starts(), 1)
        }

        function test_markupInATranscriptIsShownAsTyped() {
            driver.showResult("<img src=x.png> <b>bold</b>")
            wait(0)
            const text = child("transcriptText")
            compare(text.text, "clean:<img src=x.png> <b>bold</b>")
            compare(text.textFormat, TextEdit.PlainText)
        }

        function test_theShareMenuOpensAboveItsPillWhole() {
            driver.showResult("hello")
            const pill = child("resultBar")
            tryVerify(() => pill.visible && pill.opacity === 1)
            const share = child("shareButton")
            mouseClick(share)
            const menu = child("shareMenu")
            tryVerify(() => menu.opened)
            // Where the menu is drawn, in the window, against the pill and the window's edges.
            const drawn = menu.contentItem.parent
            const box = drawn.mapToItem(top, 0, 0)
            const pillTop = pill.mapToItem(top, 0, 0).y
            verify(box.y + drawn.height <= pillTop,
                   "the menu ends at " + (box.y + drawn.height) + ", the pill begins at " + pillTop)
            verify(box.y >= 0 && box.x >= 0 && box.x + drawn.width <= top.width,
                   "the menu lies inside the window: " + box.x + ", " + box.y)
            verify(drawn.z >= pill.z)
            menu.close()
            tryVerify(() => !menu.visible)
        }

        // The Share button's tip, shown while the pointer rests on it, leaves once its menu
        // opens: above the button, it would cover the menu's items.
        function test_theShareTipLeavesWhenItsMenuOpens() {
            driver.showResult("hello")
            const pill = child("resultBar")
            tryVerify(() => pill.visible && pill.opacity === 1)
            const share = child("shareButton")
            const tip = share.ToolTip.toolTip
            mouseMove(share, share.width / 2, share.height / 2)
            tryVerify(() => tip.visible, 5000, "the tip shows while the pointer rests")
            mouseClick(share)
            const menu = child("shareMenu")
            tryVerify(() => menu.opened)
            tryVerify(() => !tip.visible, 5000, "the tip leaves the open menu")
            menu.close()
            tryVerify(() => !menu.visible)
        }

        function test_theOnboardingWindowMapsOnlyWithItsPageBuilt() {
            const sheet = child("setupSheet")
            const pageLoader = findChild(sheet.contentItem, "setupLoader")
            verify(pageLoader !== null)
            verify(!sheet.visible)
            mainViewModel.showSetup = true
            // Built at once while the window waits, hidden, for the main window to be mapped.
            compare(pageLoader.status, Loader.Ready)
            verify(!sheet.visible)
            tryVerify(() => sheet.visible)
            verify(pageLoader.item !== null)
            compare(sheet.color, SaylPalette.canvas)
            mainViewModel.showSetup = false
            tryVerify(() => !sheet.visible)
            // The keys of the tests after this one go to the main window again.
            const main = top.Window.window
            main.requestActivate()
            tryVerify(() => main.active)
        }
    }
}
