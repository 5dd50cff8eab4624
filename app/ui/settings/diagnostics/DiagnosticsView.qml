import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sayl.Ui
import "../../design"

// The Diagnostics tab: what to look at when a dictation went wrong. Recordings that were never
// turned into text, the last dictations kept for checking, one clip run through every
// downloaded model, and the level log. Every rule is in the view model.
SaylForm {
    id: root
    objectName: "diagnosticsView"
    title: qsTr("Diagnostics")
    // Given by whoever shows the view without a window's services (tests).
    property DiagnosticsViewModel viewModel: ownModel

    // The window's services, read here: inside the view model the same names are its own.
    readonly property QtObject windowModelManager: typeof modelManager !== "undefined" ? modelManager : null
    readonly property QtObject windowCoordinator:
        typeof dictationCoordinator !== "undefined" ? dictationCoordinator : null

    DiagnosticsViewModel {
        id: ownModel
        coordinator: root.windowCoordinator
        modelManager: root.windowModelManager
    }

    Component.onCompleted: viewModel.appear()
    Component.onDestruction: viewModel.disappear()
    onVisibleChanged: visible ? viewModel.appear() : viewModel.disappear()

    component IconButton: SaylToolButton {
        property string symbol
        property string help
        implicitWidth: 26
        implicitHeight: 26
        flat: true
        ToolTip.visible: hovered
        ToolTip.text: help
        Accessible.name: help
        contentItem: SymbolImage {
            name: parent.symbol
            size: 14
            color: parent.enabled ? SaylPalette.ink : SaylPalette.inkTertiary
        }
    }

    SaylFormSection {
        objectName: "unfinishedSection"
        glyph: "sayl.mic.fill"
        header: qsTr("Unfinished recordings")
        footer: root.viewModel.message

        Text {
            visible: root.viewModel.unfinished.length === 0
            text: qsTr("None. A recording Sayl couldn't finish, because it quit, crashed or the transcription failed, appears here. So does one where live typing seemed to miss words, with a note beside it.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: SaylPalette.inkSecondary
            font.pixelSize: 12
        }
        Repeater {
            model: root.viewModel.unfinished
            delegate: RowLayout {
                required property var modelData
                objectName: "unfinishedRow"
                spacing: 10
                SymbolImage {
                    name: "sayl.waveform"
                    color: SaylPalette.accent
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    // Every line fills the column, so the column, not the buttons, takes the
                    // row's spare width whatever the row holds: the buttons line up row to row.
                    Text {
                        Layout.fillWidth: true
                        text: modelData.date
                        textFormat: Text.PlainText
                        color: SaylPalette.ink
                        font.pixelSize: 13
                    }
                    Text {
                        Layout.fillWidth: true
                        visible: modelData.duration.length > 0
                        text: modelData.duration
                        textFormat: Text.PlainText
                        color: SaylPalette.inkSecondary
                        font.pixelSize: 11
                    }
                    Text {
                        Layout.fillWidth: true
                        visible: modelData.note.length > 0
                        text: modelData.note
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 4
                        elide: Text.ElideRight
                        color: SaylPalette.inkSecondary
                        font.pixelSize: 11
                        ToolTip.visible: noteHover.hovered && modelData.noteHelp.length > 0
                        ToolTip.text: modelData.noteHelp
                        HoverHandler { id: noteHover }
                    }
                }
                BusyIndicator {
                    visible: modelData.working
                    running: visible
                    implicitWidth: 16
                    implicitHeight: 16
                }
                SaylSecondaryButton {
                    objectName: "transcribeButton"
                    text: qsTr("Transcribe to History")
                    enabled: !root.viewModel.isWorking && root.viewModel.canTranscribe
                    onClicked: root.viewModel.transcribeToHistory(modelData.url)
                }
                IconButton {
                    symbol: "magnifyingglass"
                    help: qsTr("Show in File Manager")
                    onClicked: root.viewModel.revealFile(modelData.url)
                }
                IconButton {
                    symbol: "trash"
                    help: qsTr("Delete recording")
                    enabled: !root.viewModel.isWorking
                    onClicked: root.viewModel.deleteUnfinished(modelData.url)
                }
            }
        }
    }

    SaylFormSection {
        objectName: "recentSection"
        glyph: "clock.arrow.circlepath"
        header: qsTr("Recent dictations")
        footer: qsTr("Keeps the audio and text of your last %1 dictations on this computer, replacing the oldest, even with Save Dictations to History off. Turning this off stops keeping new ones; Delete All removes those already kept.").arg(10)

        SaylFormToggleRow {
            title: qsTr("Keep last %1 dictations").arg(10)
            checked: root.viewModel.keepRecent
            onToggled: checked => root.viewModel.keepRecent = checked
        }
        Text {
            visible: root.viewModel.recent.length === 0
            text: root.viewModel.recentEmptyText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: SaylPalette.inkSecondary
            font.pixelSize: 12
        }
        Repeater {
            model: root.viewModel.recent
            delegate: ColumnLayout {
                required property var modelData
                spacing: 4
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    Text {
                        Layout.fillWidth: true
                        text: modelData.header
                        textFormat: Text.PlainText
                        color: SaylPalette.ink
                        font.pixelSize: 13
                    }
                    SaylSecondaryButton {
                        text: qsTr("Use in Compare")
                        enabled: !root.viewModel.isComparing
                        onClicked: root.viewModel.useInCompare(modelData.url)
                    }
                    IconButton {
                        symbol: "magnifyingglass"
                        help: qsTr("Show in File Manager")
                        onClicked: root.viewModel.revealFile(modelData.url)
                    }
                    IconButton {
                        symbol: "trash"
                        help: qsTr("Delete recording")
                        onClicked: root.viewModel.deleteRecent(modelData.url)
                    }
                }
                TextEdit {
                    Layout.fillWidth: true
                    visible: modelData.sentText.length > 0
                    text: modelData.sentText
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    color: SaylPalette.ink
                    font.family: "serif"
                    font.pixelSize: 13
                }
                TextEdit {
                    Layout.fillWidth: true
                    visible: modelData.engineLine.length > 0
                    text: modelData.engineLine
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    color: SaylPalette.inkSecondary
                    font.pixelSize: 11
                }
                Text {
                    Layout.fillWidth: true
                    text: modelData.summary
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: SaylPalette.inkSecondary
                    font.pixelSize: 11
                }
                Repeater {
                    model: modelData.alerts
                    delegate: Text {
                        required property string modelData
                        Layout.fillWidth: true
                        text: modelData
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: SaylPalette.alert
                        font.pixelSize: 11
                    }
                }
            }
        }
        RowLayout {
            visible: root.viewModel.recent.length > 0
            Item { Layout.fillWidth: true }
            SaylSecondaryButton {
                text: qsTr("Delete All")
                titleColor: SaylPalette.alert
                onClicked: root.viewModel.deleteAllRecent()
            }
        }
    }

    SaylFormSection {
        objectName: "compareSection"
        glyph: "sayl.model"
        header: qsTr("Compare models")
        footer: qsTr("Keeps a copy of your most recent recording on this computer, replacing the previous one, so you can run it through each downloaded model. Models load one at a time; the hotkey is refused while a model transcribes, and the comparison goes on once the dictation ends. Time shown is transcription only.")

        SaylFormToggleRow {
            title: qsTr("Keep latest recording")
            checked: root.viewModel.keepClip
            onToggled: checked => root.viewModel.keepClip = checked
        }
        RowLayout {
            visible: root.viewModel.hasClip
            Text {
                Layout.fillWidth: true
                text: qsTr("Clip")
                color: SaylPalette.ink
                font.pixelSize: 13
            }
            Text {
                objectName: "clipText"
                text: root.viewModel.clipText
                textFormat: Text.PlainText
                color: SaylPalette.inkSecondary
                font.pixelSize: 13
            }
        }
        RowLayout {
            visible: root.viewModel.hasClip
            SaylSecondaryButton {
                objectName: "stopComparison"
                visible: root.viewModel.isComparing
                text: qsTr("Stop")
                titleColor: SaylPalette.alert
                onClicked: root.viewModel.cancelComparison()
            }
            SaylSecondaryButton {
                objectName: "startComparison"
                visible: !root.viewModel.isComparing
                text: qsTr("Transcribe with All Downloaded Models")
                enabled: root.viewModel.canCompare
                onClicked: root.viewModel.startComparison()
            }
            Item { Layout.fillWidth: true }
            SaylSecondaryButton {
                text: qsTr("Delete Clip")
                titleColor: SaylPalette.alert
                enabled: !root.viewModel.isComparing
                onClicked: root.viewModel.deleteComparisonClip()
            }
        }
        Text {
            visible: !root.viewModel.hasClip
            text: root.viewModel.clipEmptyText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: SaylPalette.inkSecondary
            font.pixelSize: 12
        }
        Repeater {
            model: root.viewModel.rows
            delegate: ColumnLayout {
                required property var modelData
                spacing: 4
                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        Layout.fillWidth: true
                        text: modelData.title
                        textFormat: Text.PlainText
                        color: SaylPalette.ink
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                    }
                    Text {
                        visible: modelData.seconds.length > 0
                        text: modelData.seconds
                        textFormat: Text.PlainText
                        color: SaylPalette.inkSecondary
                        font.pixelSize: 12
                    }
                }
                BusyIndicator {
                    visible: modelData.state === "running"
                    running: visible
                    implicitWidth: 16
                    implicitHeight: 16
                }
                TextEdit {
                    Layout.fillWidth: true
                    visible: modelData.state !== "running"
                    text: modelData.text
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: modelData.state === "text"
                    wrapMode: TextEdit.Wrap
                    color: modelData.state === "error" ? SaylPalette.alert
                         : modelData.state === "text" ? SaylPalette.ink : SaylPalette.inkSecondary
                    font.family: modelData.state === "text" ? "serif" : ""
                    font.pixelSize: 13
                }
            }
        }
    }

    SaylFormSection {
        objectName: "levelsSection"
        glyph: "sayl.waveform"
        header: qsTr("Visualiser levels")
        footer: qsTr("Each recording with more than a few seconds of sound adds one line of microphone levels to this log, or two identical lines while the main window is open: no audio and no words. Shorter recordings add none. It shows how your microphone reads, to tune how the visualisers respond to it.")

        RowLayout {
            Text {
                Layout.fillWidth: true
                text: qsTr("Levels log")
                color: SaylPalette.ink
                font.pixelSize: 13
            }
            SaylSecondaryButton {
                objectName: "revealLevelsLog"
                text: qsTr("Show in File Manager")
                enabled: root.viewModel.levelsLogExists
                onClicked: root.viewModel.revealLevelsLog()
            }
        }
    }
}
