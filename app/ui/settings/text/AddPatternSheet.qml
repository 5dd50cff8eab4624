import QtQuick
import QtQuick.Controls.Basic
import Sayl.Ui
import "../../design"

// The sheet that adds a custom cleanup pattern, checking it and previewing it on a test text at
// every keystroke. Every presentation starts from an empty pattern and the sample sentence.
Popup {
    id: root
    property alias textCleanupManager: sheet.textCleanupManager
    property alias cloudSync: sheet.cloudSync
    readonly property AddPatternSheetModel model: sheet

    width: 420
    height: 420
    modal: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    onAboutToShow: sheet.reset()
    onOpened: patternField.forceActiveFocus()

    AddPatternSheetModel {
        id: sheet
    }

    function add() {
        if (sheet.add())
            root.close()
    }

    Column {
        anchors.fill: parent

        SaylForm {
            width: parent.width
            height: parent.height - buttons.height

            SaylFormSection {
                header: qsTr("Pattern")
                TextField {
                    id: patternField
                    objectName: "patternField"
                    placeholderText: qsTr("Regex pattern (e.g., \\bword\\b)")
                    font.family: "monospace"
                    inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    text: sheet.pattern
                    onTextEdited: sheet.pattern = text
                    Keys.onReturnPressed: root.add()
                    Keys.onEnterPressed: root.add()
                }
            }
            SaylFormSection {
                header: qsTr("Test")
                TextArea {
                    objectName: "testField"
                    placeholderText: qsTr("Enter test text")
                    wrapMode: TextEdit.Wrap
                    text: sheet.testText
                    onTextChanged: sheet.testText = text
                    height: Math.min(Math.max(implicitHeight, font.pixelSize * 3 * 1.4),
                                     font.pixelSize * 6 * 1.4)
                }
            }
            SaylFormSection {
                header: qsTr("Preview")
                Text {
                    objectName: "previewText"
                    text: sheet.previewText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    color: sheet.isValidPattern ? SaylPalette.ink : SaylPalette.inkSecondary
                }
            }
            SaylFormSection {
                objectName: "errorSection"
                visible: sheet.showsError
                Row {
                    spacing: 6
                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "exclamationmark.triangle"
                        size: 13
                        color: SaylPalette.alert
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Invalid regex pattern")
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        color: SaylPalette.alert
                    }
                }
            }
        }
        Item {
            id: buttons
            width: parent.width
            height: 52
            SaylSecondaryButton {
                objectName: "cancelPattern"
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Cancel")
                onClicked: root.close()
            }
            SaylDefaultButton {
                objectName: "addPattern"
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Add")
                enabled: sheet.isValidPattern
                onClicked: root.add()
            }
        }
    }
}
