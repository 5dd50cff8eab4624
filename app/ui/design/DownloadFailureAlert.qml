import QtQuick

// The "Download Failed" alert of the onboarding and the Models page. It shows while `failed`
// holds, with `failureMessage` as its view model words it; OK and every other way of closing it
// call `dismiss`, which clears the failure.
SaylDialog {
    id: alert
    objectName: "downloadFailureAlert"
    property bool failed: false
    property string failureMessage
    signal dismiss()

    title: qsTr("Download Failed")
    message: failureMessage
    cancelText: ""
    actionText: qsTr("OK")
    anchors.centerIn: parent
    width: Math.min(320, (parent ? parent.width : 320) - 40)
    visible: failed
    onActionTriggered: accept()
    onClosed: if (failed) dismiss()
}
