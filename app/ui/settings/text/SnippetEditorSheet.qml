import QtQuick
import QtQuick.Controls.Basic
import Sayl.Ui
import "../../design"

// The sheet in which a snippet's trigger phrase and expansion are typed; the same for a new and
// a stored snippet. Nothing is stored until "Save".
Popup {
    id: root
    // {id, trigger, expansion} of the snippet being edited.
    property var snippet: ({})
    // The page's model, which knows what trigger can be saved.
    property TextCleanupSettingsViewModel viewModel
    signal saveRequested(string trigger, string expansion)
    signal cancelled()

    width: 420
    height: 360
    modal: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    onOpened: {
        triggerField.text = snippet.trigger || ""
        expansionField.text = snippet.expansion || ""
        triggerField.forceActiveFocus()
    }
    onClosed: cancelled()

    function save() {
        if (saveButton.enabled)
            saveRequested(triggerField.text, expansionField.text)
    }

    Column {
        anchors.fill: parent

        SaylForm {
            width: parent.width
            height: parent.height - buttons.height

            SaylFormSection {
                header: qsTr("Trigger Phrase")
                TextField {
                    id: triggerField
                    objectName: "triggerField"
                    placeholderText: qsTr("e.g. insert my address")
                    Keys.onReturnPressed: root.save()
                    Keys.onEnterPressed: root.save()
                }
            }
            SaylFormSection {
                header: qsTr("Expands To")
                TextArea {
                    id: expansionField
                    objectName: "expansionField"
                    placeholderText: qsTr("Text to insert (can be multiple lines)")
                    wrapMode: TextEdit.Wrap
                    height: Math.min(Math.max(implicitHeight, font.pixelSize * 4 * 1.4),
                                     font.pixelSize * 10 * 1.4)
                }
            }
        }
        Item {
            id: buttons
            width: parent.width
            height: 52
            SaylSecondaryButton {
                objectName: "cancelSnippet"
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Cancel")
                onClicked: root.close()
            }
            SaylDefaultButton {
                id: saveButton
                objectName: "saveSnippet"
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Save")
                enabled: !!root.viewModel && root.viewModel.canSaveTrigger(triggerField.text)
                onClicked: root.save()
            }
        }
    }
}
