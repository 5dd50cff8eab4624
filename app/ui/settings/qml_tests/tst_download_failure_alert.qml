import QtQuick
import QtQuick.Controls.Basic
import QtTest
import "qrc:/ui/design"

Item {
    id: top
    width: 500
    height: 400

    Component {
        id: alertPage
        DownloadFailureAlert {
            property int dismissals: 0
            onDismiss: { ++dismissals; failed = false }
        }
    }

    TestCase {
        name: "DownloadFailureAlert"
        when: windowShown

        function test_showsWhileFailedAndOkDismisses() {
            const alert = createTemporaryObject(alertPage, top, { failed: false, failureMessage: "Disk full" })
            compare(alert.visible, false)
            alert.failed = true
            tryCompare(alert, "opened", true)
            compare(alert.title, "Download Failed")
            compare(findChild(alert.header, "dialogMessage").text, "Disk full")
            verify(!findChild(alert.footer, "dialogCancel").visible, "an alert has one button")
            const ok = findChild(alert.footer, "dialogAction")
            compare(ok.text, "OK")
            mouseClick(ok)
            tryCompare(alert, "visible", false)
            compare(alert.dismissals, 1)
        }

        function test_aKeyDismissesToo_data() {
            return [{ tag: "Escape", key: Qt.Key_Escape }, { tag: "Return", key: Qt.Key_Return }]
        }

        function test_aKeyDismissesToo(data) {
            const alert = createTemporaryObject(alertPage, top, { failed: true, failureMessage: "" })
            tryCompare(alert, "opened", true)
            keyClick(data.key)
            tryCompare(alert, "visible", false)
            compare(alert.dismissals, 1)
        }

        function test_anEmptyMessageStaysEmpty() {
            const alert = createTemporaryObject(alertPage, top, { failed: true, failureMessage: "" })
            tryCompare(alert, "opened", true)
            compare(findChild(alert.header, "dialogMessage").text, "")
        }
    }
}
