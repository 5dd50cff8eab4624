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
            const alert = createTemporaryObject(alertPage, top, { failed: false, message: "Disk full" })
            compare(alert.visible, false)
            alert.failed = true
            tryCompare(alert, "opened", true)
            compare(alert.title, "Download Failed")
            alert.standardButton(Dialog.Ok).clicked()
            tryCompare(alert, "visible", false)
            compare(alert.dismissals, 1)
        }

        function test_escapeDismissesToo() {
            const alert = createTemporaryObject(alertPage, top, { failed: true, message: "" })
            tryCompare(alert, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(alert, "visible", false)
            compare(alert.dismissals, 1)
        }

        function test_anEmptyMessageReadsUnknownError() {
            const alert = createTemporaryObject(alertPage, top, { failed: true, message: "" })
            tryCompare(alert, "opened", true)
            compare(alert.shownMessage, "Unknown error")
        }
    }
}
