import QtQuick
import QtQuick.Controls.Basic
import "qrc:/ui/design"
import Sayl.Ui

// The Models page: the recommended and legacy models, live typing, the Max model's language and
// the naming choice. It reads `modelManager` and `settings` from its window.
WindowChromeOverflowFix {
    id: root
    readonly property alias pageModel: page
    // The window's services, named apart from the view model's properties of the same name.
    readonly property QtObject managerService: typeof modelManager !== "undefined" ? modelManager : null
    readonly property QtObject settingsService: typeof settings !== "undefined" ? settings : null

    ModelsPageModel {
        id: page
        modelManager: root.managerService
        settings: root.settingsService
    }

    // Each time the page shows, a selected legacy model opens its list.
    onVisibleChanged: if (visible) page.pageShown()
    Component.onCompleted: if (visible) page.pageShown()

    SaylForm {
        id: form
        anchors.fill: parent
        title: qsTr("Models")

        SaylFormSection {
            objectName: "recommendedSection"
            header: qsTr("Recommended")
            footer: qsTr("Every model runs fully on device. Pro models are the everyday choice; Max trades speed for the highest accuracy.")
            Repeater {
                model: page.recommendedRows
                delegate: ModelRow {
                    required property var modelData
                    model: modelData
                    onSelect: page.selectModel(modelData.internalName)
                    onDownload: page.downloadModel(modelData.internalName)
                    onRemove: page.deleteModel(modelData.internalName)
                }
            }
        }

        SaylFormSection {
            header: qsTr("Live Transcription")
            footer: qsTr("With a live-capable model (marked LIVE), your words appear in the recording indicator as you speak. Type as You Speak types them directly into the app instead, following your cursor like a keyboard, with your text cleanup applied as each word completes. Other models paste when you finish.")
            SaylFormToggleRow {
                objectName: "typeAsYouSpeak"
                title: qsTr("Type as You Speak")
                checked: page.typeAsYouSpeakEnabled
                onToggled: checked => page.typeAsYouSpeakEnabled = checked
            }
        }

        SaylFormSection {
            objectName: "languageSection"
            visible: page.hasDownloadedCohereModel
            header: qsTr("Max Model Language")
            footer: qsTr("Max transcribes in one set language and doesn't auto-detect. Automatic uses your device language.")
            SaylFormPickerRow {
                objectName: "languagePicker"
                title: qsTr("Language")
                options: page.languageOptions
                currentIndex: options.findIndex(option => option.value === page.maxModelLanguage)
                onActivated: index => page.maxModelLanguage = options[index].value
            }
        }

        SaylFormSection {
            objectName: "legacySection"
            visible: page.showAllTranscriptionModels || page.selectedIsLegacy
            header: qsTr("Legacy Models")
            footer: qsTr("Older models kept so existing downloads keep working. New downloads are better served by the recommended models above.")
            Repeater {
                model: page.legacyRows
                delegate: ModelRow {
                    required property var modelData
                    model: modelData
                    onSelect: page.selectModel(modelData.internalName)
                    onDownload: page.downloadModel(modelData.internalName)
                    onRemove: page.deleteModel(modelData.internalName)
                }
            }
        }

        SaylFormSection {
            visible: !page.selectedIsLegacy
            Button {
                objectName: "legacyToggle"
                flat: true
                text: page.showAllTranscriptionModels ? qsTr("Hide Legacy Models") : qsTr("Show Legacy Models")
                onClicked: page.showAllTranscriptionModels = !page.showAllTranscriptionModels
            }
        }

        SaylFormSection {
            footer: qsTr("Show simplified names like \u201cPro English\u201d instead of technical model names.")
            SaylFormToggleRow {
                objectName: "friendlyNames"
                title: qsTr("Use Friendly Model Names")
                checked: page.showFriendlyNames
                onToggled: checked => page.showFriendlyNames = checked
            }
        }
    }

    DownloadFailureAlert {
        id: downloadFailureAlert
        failed: page.downloadFailed
        failureMessage: page.downloadError
        onDismiss: page.clearDownloadError()
    }
}
