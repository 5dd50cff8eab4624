import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Sayl.Ui
import "qrc:/ui/design"

// The application's dialog in its three uses: an alert with one button, a confirmation whose
// action deletes, and a dialog whose action cannot be taken yet.
Item {
    id: top
    width: 520
    height: 480

    Component {
        id: dialogPage
        SaylDialog {
            property int actions: 0
            property int accepts: 0
            property int rejects: 0
            anchors.centerIn: parent
            title: "Clear All History"
            message: "All saved transcriptions will be permanently deleted."
            actionText: "Clear All"
            onActionTriggered: ++actions
            onAccepted: ++accepts
            onRejected: ++rejects
        }
    }

    Component {
        id: alertPage
        SaylDialog {
            property int accepts: 0
            property int rejects: 0
            anchors.centerIn: parent
            title: "Error"
            message: "No speech was heard"
            cancelText: ""
            actionText: "OK"
            onActionTriggered: accept()
            onAccepted: ++accepts
            onRejected: ++rejects
        }
    }

    TestCase {
        name: "SaylDialog"
        when: windowShown

        function opened(component, properties) {
            const dialog = createTemporaryObject(component, top, properties)
            dialog.open()
            tryCompare(dialog, "opened", true)
            return dialog
        }

        function button(dialog, name) {
            const found = findChild(dialog.footer, name)
            verify(found !== null, name)
            return found
        }

        function test_anAlertsOneButtonAndEveryKeyCloseIt_data() {
            return [
                { tag: "OK", key: 0, accepts: 1, rejects: 0 },
                { tag: "Return", key: Qt.Key_Return, accepts: 1, rejects: 0 },
                { tag: "Enter", key: Qt.Key_Enter, accepts: 1, rejects: 0 },
                { tag: "Escape", key: Qt.Key_Escape, accepts: 0, rejects: 1 },
            ]
        }

        function test_anAlertsOneButtonAndEveryKeyCloseIt(data) {
            const alert = opened(alertPage, {})
            verify(alert.activeFocus, "the alert takes the focus")
            verify(!button(alert, "dialogCancel").visible)
            compare(button(alert, "dialogAction").text, "OK")
            compare(findChild(alert.header, "dialogTitle").text, "Error")
            compare(findChild(alert.header, "dialogMessage").text, "No speech was heard")
            if (data.key === 0)
                mouseClick(button(alert, "dialogAction"))
            else
                keyClick(data.key)
            tryCompare(alert, "visible", false)
            compare(alert.accepts, data.accepts)
            compare(alert.rejects, data.rejects)
        }

        // Return takes the action only when it is one that a stray keystroke may take.
        function test_whatEachWayOfAnsweringDoes_data() {
            return [
                { tag: "the action", how: "dialogAction", destructive: true, enabled: true,
                  actions: 1, rejects: 0, open: true },
                { tag: "Cancel", how: "dialogCancel", destructive: true, enabled: true,
                  actions: 0, rejects: 1, open: false },
                { tag: "Escape", how: Qt.Key_Escape, destructive: true, enabled: true,
                  actions: 0, rejects: 1, open: false },
                { tag: "Return on a destructive action", how: Qt.Key_Return, destructive: true,
                  enabled: true, actions: 0, rejects: 0, open: true },
                { tag: "Return", how: Qt.Key_Return, destructive: false, enabled: true,
                  actions: 1, rejects: 0, open: true },
                { tag: "Return on a disabled action", how: Qt.Key_Return, destructive: false,
                  enabled: false, actions: 0, rejects: 0, open: true },
            ]
        }

        function test_whatEachWayOfAnsweringDoes(data) {
            const dialog = opened(dialogPage,
                                  { destructive: data.destructive, actionEnabled: data.enabled })
            compare(button(dialog, "dialogCancel").text, "Cancel")
            if (typeof data.how === "string")
                mouseClick(button(dialog, data.how))
            else
                keyClick(data.how)
            // The action leaves closing to its handler, which closes once its work is done.
            tryCompare(dialog, "visible", data.open)
            compare(dialog.actions, data.actions)
            compare(dialog.rejects, data.rejects)
            compare(dialog.accepts, 0)
        }

        // Cancel is the action's kind of button, not a taller plain one beside it.
        function test_cancelTakesTheActionsShape() {
            const dialog = opened(dialogPage, {})
            const cancel = button(dialog, "dialogCancel")
            const action = button(dialog, "dialogAction")
            compare(cancel.height, action.height)
            compare(cancel.background.radius, action.background.radius)
            compare(String(cancel.contentItem.color), String(SaylPalette.ink))
        }

        function test_aDestructiveActionIsFilledWithTheAlertColour_data() {
            return [
                { tag: "destructive", destructive: true, fill: SaylPalette.alert },
                { tag: "plain", destructive: false, fill: SaylPalette.accent },
            ]
        }

        function test_aDestructiveActionIsFilledWithTheAlertColour(data) {
            const dialog = opened(dialogPage, { destructive: data.destructive })
            // Compared as drawn, to the 8 bits a channel shows: the fill is worked out through
            // a darkening that keeps more digits than the palette gives.
            compare(String(findChild(button(dialog, "dialogAction"), "fill").color),
                    String(data.fill))
        }
    }
}
