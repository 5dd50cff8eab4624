import QtQuick
import QtQuick.Controls.Basic
import Sayl.Ui
import "../../design"

// The Text tab: the cleanup switches and spelling, the built-in and custom patterns, word
// remappings, snippets and their sync. Every change goes to the text-cleanup manager at once.
SaylForm {
    id: root
    objectName: "textCleanupSettings"
    title: qsTr("Text Cleanup")
    // Given by whoever shows the page without a window's services (tests, previews).
    property TextCleanupSettingsViewModel viewModel: ownModel
    readonly property TextCleanupSettingsViewModel vm: viewModel

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    TextCleanupSettingsViewModel {
        id: ownModel
        cleanupService: typeof textCleanupManager !== "undefined" ? textCleanupManager : null
        syncService: typeof cloudSync !== "undefined" ? cloudSync : null
    }

    SaylFormSection {
        objectName: "switchesSection"
        footer: qsTr("Text cleanup is applied to transcription results before they are shown or pasted.")
                + "\n" + root.vm.spellingCaption

        SaylFormToggleRow {
            objectName: "removeFillerWords"
            title: qsTr("Remove Filler Words")
            checked: root.vm.isEnabled
            onToggled: checked => root.vm.isEnabled = checked
        }
        SaylFormToggleRow {
            objectName: "autoCapitalize"
            title: qsTr("Auto-Capitalise Sentences")
            checked: root.vm.autoCapitalize
            onToggled: checked => root.vm.autoCapitalize = checked
        }
        SaylFormToggleRow {
            objectName: "restoreAccents"
            title: qsTr("Restore Accents (cliché, café)")
            checked: root.vm.restoreLoanwordAccents
            onToggled: checked => root.vm.restoreLoanwordAccents = checked
        }
        SaylFormPickerRow {
            objectName: "spelling"
            title: qsTr("Spelling")
            options: root.vm.spellingOptions
            currentIndex: root.vm.spellingIndex
            onActivated: index => root.vm.chooseSpelling(index)
        }
    }

    SaylFormSection {
        objectName: "defaultPatternsSection"
        header: qsTr("Default Patterns")
        Column {
            spacing: 12
            Repeater {
                model: root.vm.defaultPatterns
                delegate: PatternRow {
                    required property var modelData
                    width: parent.width
                    rule: modelData
                    onToggleRequested: root.vm.togglePattern(modelData.id)
                }
            }
        }
    }

    SaylFormSection {
        objectName: "customPatternsSection"
        header: qsTr("Custom Patterns")
        visible: root.vm.customPatterns.length > 0
        Column {
            spacing: 12
            Repeater {
                model: root.vm.customPatterns
                delegate: PatternRow {
                    id: customRow
                    required property var modelData
                    objectName: "customPattern"
                    width: parent.width
                    rule: modelData
                    deletable: true
                    onToggleRequested: root.vm.togglePattern(modelData.id)
                    onDeleteRequested: root.vm.deletePattern(modelData.id)
                    TapHandler {
                        acceptedButtons: Qt.RightButton
                        onTapped: customMenu.popup()
                    }
                    Menu {
                        id: customMenu
                        SaylMenuItem {
                            text: qsTr("Delete")
                            glyph: "trash"
                            destructive: true
                            onTriggered: root.vm.deletePattern(customRow.modelData.id)
                        }
                    }
                }
            }
        }
    }

    SaylFormSection {
        Button {
            objectName: "addCustomPattern"
            flat: true
            text: qsTr("Add Custom Pattern")
            icon.source: Glyphs.glyphImage("plus.circle")
            icon.color: SaylPalette.accent
            onClicked: patternSheet.open()
        }
    }

    SaylFormSection {
        objectName: "remappingsSection"
        header: qsTr("Word Remappings")
        footer: qsTr("Replace words or phrases in transcriptions — useful for names, jargon, or shortcuts. Use \\n in a replacement for a new line; leave it empty to remove the match.")
        Column {
            spacing: 6
            Repeater {
                objectName: "remappingRows"
                // Rows come and go with the ids only, so typing never rebuilds them.
                model: root.vm.remappingIds
                delegate: RemappingEditRow {
                    required property string modelData
                    readonly property var builtWith: root.vm.remapping(modelData)
                    readonly property QtObject stored: root.vm.remappingRow(modelData)
                    width: parent.width
                    remapping: stored.remapping.id ? stored.remapping : builtWith
                    onEdited: (isEnabled, match, replacement) =>
                              root.vm.updateRemapping(modelData, isEnabled, match, replacement)
                    onDeleteRequested: root.vm.deleteRemapping(modelData)
                }
            }
            Button {
                objectName: "addRemapping"
                flat: true
                text: qsTr("Add Remapping")
                icon.source: Glyphs.glyphImage("plus.circle")
                icon.color: SaylPalette.accent
                onClicked: root.vm.addRemapping()
            }
        }
    }

    SaylFormSection {
        objectName: "snippetsSection"
        header: qsTr("Snippets")
        footer: qsTr("Speak a trigger phrase to insert longer text — addresses, sign-offs, boilerplate.")
        Column {
            spacing: 6
            Repeater {
                model: root.vm.snippets
                delegate: SnippetRow {
                    id: snippetRow
                    required property var modelData
                    objectName: "snippetRow"
                    width: parent.width
                    snippet: modelData
                    onToggleRequested: root.vm.toggleSnippet(modelData.id)
                    onEditRequested: root.vm.beginEditingSnippet(modelData.id)
                    onDeleteRequested: root.vm.deleteSnippet(modelData.id)
                    TapHandler {
                        acceptedButtons: Qt.RightButton
                        onTapped: snippetMenu.popup()
                    }
                    Menu {
                        id: snippetMenu
                        MenuItem {
                            text: qsTr("Edit")
                            onTriggered: root.vm.beginEditingSnippet(snippetRow.modelData.id)
                        }
                        MenuItem {
                            text: qsTr("Delete")
                            icon.source: Glyphs.glyphImage("trash")
                            palette.windowText: SaylPalette.alert
                            onTriggered: root.vm.deleteSnippet(snippetRow.modelData.id)
                        }
                    }
                }
            }
            Button {
                objectName: "addSnippet"
                flat: true
                text: qsTr("Add Snippet")
                icon.source: Glyphs.glyphImage("plus.circle")
                icon.color: SaylPalette.accent
                onClicked: root.vm.beginNewSnippet()
            }
        }
    }

    SaylFormSection {
        objectName: "syncSection"
        footer: qsTr("Keeps word remappings, snippets, custom patterns, and spelling the same in Sayl on your other computers. Choose a folder that a file-sync service or a network share keeps the same on each of them.")
        SaylFormToggleRow {
            objectName: "syncEnabled"
            title: qsTr("Sync word remappings & snippets")
            checked: root.vm.syncEnabled
            onToggled: checked => root.vm.syncEnabled = checked
        }
        Item {
            implicitHeight: Math.max(syncFolderLabel.implicitHeight, chooseSyncFolder.implicitHeight)
            Column {
                id: syncFolderLabel
                anchors.left: parent.left
                anchors.right: chooseSyncFolder.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                SaylFormRowLabel {
                    title: qsTr("Sync folder")
                }
                Text {
                    objectName: "syncFolder"
                    width: parent.width
                    text: root.vm.syncFolder
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    font.pixelSize: 11
                    color: SaylPalette.inkSecondary
                }
            }
            SaylSecondaryButton {
                id: chooseSyncFolder
                objectName: "chooseSyncFolder"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Choose…")
                Accessible.name: qsTr("Choose the sync folder")
                onClicked: root.vm.chooseSyncFolder()
            }
        }
    }

    AddPatternSheet {
        id: patternSheet
        objectName: "addPatternSheet"
        parent: root
        anchors.centerIn: parent
        textCleanupManager: root.vm.cleanupService
        cloudSync: root.vm.syncService
    }

    SnippetEditorSheet {
        objectName: "snippetEditor"
        parent: root
        anchors.centerIn: parent
        viewModel: root.vm
        snippet: root.vm.editingSnippet
        visible: root.vm.isEditingSnippet
        onSaveRequested: (trigger, expansion) => root.vm.saveEditedSnippet(trigger, expansion)
        onCancelled: root.vm.closeSnippetEditor()
    }
}
