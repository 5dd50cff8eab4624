import QtQuick
import QtQuick.Controls.Basic
import Sayl.Ui

// The "Download Failed" alert of the onboarding and the Models page. It shows while `failed`
// holds; OK and every other way of closing it call `dismiss`, which clears the failure.
Dialog {
    id: alert
    objectName: "downloadFailureAlert"
    property bool failed: false
    property string message
    signal dismiss()
    readonly property string shownMessage: message.length > 0 ? message : qsTr("Unknown error")

    title: qsTr("Download Failed")
    modal: true
    anchors.centerIn: parent
    width: Math.min(320, (parent ? parent.width : 320) - 40)
    closePolicy: Popup.CloseOnEscape
    visible: failed
    standardButtons: Dialog.Ok
    onClosed: if (failed) dismiss()

    Text {
        objectName: "alertMessage"
        width: parent.width
        text: alert.shownMessage
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: SaylPalette.ink
    }
}
