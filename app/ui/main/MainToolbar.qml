import QtQuick
import QtQuick.Controls.Basic
import Sayl.Ui
import "../design"

// The main window's toolbar: the model picker in the middle; History and Settings while idle, or
// Back from the result page or a pushed page. Recording and processing leave only the picker.
Item {
    id: root
    property var view
    property int depth: 1
    signal openHistory()
    signal openModels()
    signal openSettings()
    signal goBack()

    readonly property bool busy: view.isRecording || view.isProcessing
    readonly property bool backShown: depth > 1 || (!busy && view.hasResult)
    readonly property bool historyShown: depth === 1 && !busy && !view.hasResult

    implicitHeight: 40

    SaylToolButton {
        id: backButton
        objectName: "backButton"
        visible: root.backShown
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        Accessible.name: qsTr("Back")
        contentItem: SymbolImage { name: "chevron.left"; size: 14; color: SaylPalette.ink }
        onClicked: root.goBack()
        ToolTipArea { text: qsTr("Back (%1)").arg(root.view.shortcutText("Ctrl+[")) }
    }
    Shortcut {
        sequence: "Ctrl+["
        enabled: backButton.visible
        onActivated: root.goBack()
    }

    SaylToolButton {
        id: historyButton
        objectName: "historyButton"
        visible: root.historyShown
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        Accessible.name: qsTr("History")
        contentItem: SymbolImage { name: "sayl.history"; size: 14; color: SaylPalette.ink }
        onClicked: root.openHistory()
        ToolTipArea { text: qsTr("History (%1)").arg(root.view.shortcutText("Ctrl+Y")) }
    }
    Shortcut {
        sequence: "Ctrl+Y"
        enabled: historyButton.visible
        onActivated: root.openHistory()
    }

    SaylToolButton {
        id: picker
        objectName: "modelPicker"
        visible: root.depth === 1 && (root.view.hasSelectedModel || !root.view.isInitializing)
        opacity: root.view.isInitializing ? 0 : 1
        anchors.centerIn: parent
        Accessible.name: root.view.hasSelectedModel ? root.view.selectedModelName : qsTr("Select Model")
        contentItem: Row {
            spacing: 6
            leftPadding: 4
            rightPadding: 4
            SymbolImage {
                anchors.verticalCenter: parent.verticalCenter
                name: root.view.hasSelectedModel ? root.view.selectedModelGlyph : "sayl.model"
                size: 12
                color: root.view.hasSelectedModel ? SaylPalette.accent : SaylPalette.alert
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.view.hasSelectedModel ? root.view.selectedModelName : qsTr("Select Model")
                textFormat: Text.PlainText
                font.pixelSize: Math.round(Qt.application.font.pixelSize * 0.92)
                font.weight: Font.Medium
                color: SaylPalette.ink
            }
            Rectangle {
                objectName: "notDownloadedDot"
                visible: root.view.hasSelectedModel && !root.view.selectedModelDownloaded
                anchors.verticalCenter: parent.verticalCenter
                width: 6
                height: 6
                radius: 3
                color: SaylPalette.alert
                ToolTipArea { text: qsTr("Not downloaded yet") }
            }
        }
        onClicked: root.openModels()
        ToolTipArea { text: root.view.hasSelectedModel ? qsTr("Transcription model") : "" }
    }

    SaylToolButton {
        id: settingsButton
        objectName: "settingsButton"
        visible: root.historyShown
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        Accessible.name: qsTr("Settings")
        contentItem: SymbolImage { name: "gearshape"; size: 14; color: SaylPalette.ink }
        onClicked: root.openSettings()
        ToolTipArea { text: qsTr("Settings (%1)").arg(root.view.shortcutText("Ctrl+,")) }
    }
    // Unlike the gear, the key works on every page, as the application menu's item does.
    Shortcut {
        sequence: "Ctrl+,"
        onActivated: root.openSettings()
    }
}
