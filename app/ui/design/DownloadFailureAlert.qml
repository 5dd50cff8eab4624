import QtQuick
import QtQuick.Controls.Basic

// "Download Failed": shown while the given model holds a download error, never by a request of
// its own; "OK", or any other way it goes away, clears the error. `presented` and `message` come
// from the page's view model, `dismissed()` goes back to it.
Dialog {
    id: root
    objectName: "downloadFailureAlert"
    property bool presented: false
    property string message
    signal dismissed()

    title: qsTr("Download Failed")
    modal: true
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 380, 380)
    visible: presented
    closePolicy: Popup.CloseOnEscape
    standardButtons: Dialog.Ok
    onClosed: if (presented) dismissed()

    Label {
        width: parent.width
        text: root.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }
}
