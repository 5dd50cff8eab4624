import QtQuick
import QtQuick.Controls.Basic
import Sayl.Ui
import "../design"

// Under the stage: what can be done with the moment's content. The result page's copy, share and
// "New recording"; Discard while recording; the stores' notices (history, settings); the upgrade offer.
Item {
    id: root
    property var view
    // What the bar's capsules and banner lie over, bottom first: their material blurs it.
    property list<Item> beneath
    readonly property bool resultShown: view.hasResult && !view.isRecording && !view.isProcessing

    implicitHeight: resultShown ? resultBar.height + 22 : column.implicitHeight + 24

    SaylActionCapsule {
        id: resultBar
        objectName: "resultBar"
        beneath: root.beneath
        visible: opacity > 0
        opacity: root.resultShown ? 1 : 0
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: root.resultShown || Accessibility.reduceMotion ? 22 : 4
        scale: root.resultShown || Accessibility.reduceMotion ? 1 : 0.98
        transformOrigin: Item.Bottom
        Behavior on opacity { NumberAnimation { duration: 200 } }
        Behavior on anchors.bottomMargin { NumberAnimation { duration: Motion.settleDuration; easing: Motion.settle } }

        TranscriptCopyShare {
            view: root.view
        }
        SaylCapsuleButton {
            id: newRecording
            objectName: "newRecordingButton"
            text: qsTr("New recording")
            glyph: "sayl.mic.fill"
            enabled: root.view.canStart
            onClicked: root.view.startNote()
            ToolTipArea { text: qsTr("New recording (%1)").arg(root.view.shortcutText("Ctrl+R")) }
        }
    }

    Column {
        id: column
        visible: !root.resultShown
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        spacing: 12

        SaylActionCapsule {
            visible: root.view.isRecording
            beneath: root.beneath
            anchors.horizontalCenter: parent.horizontalCenter
            SaylCapsuleButton {
                id: discard
                objectName: "discardButton"
                text: qsTr("Discard")
                glyph: "xmark"
                Accessible.name: qsTr("Discard recording")
                onClicked: root.view.discardRecording()
                ToolTipArea { text: qsTr("Discard recording (Esc)") }
            }
        }
        Shortcut {
            sequence: StandardKey.Cancel
            enabled: root.view.isRecording
            onActivated: root.view.discardRecording()
        }

        Repeater {
            model: root.view.notices
            delegate: Row {
                required property string modelData
                objectName: "notice"
                width: column.width
                spacing: 6
                SymbolImage {
                    name: "exclamationmark.triangle"
                    size: 12
                    color: SaylPalette.alert
                }
                Text {
                    width: parent.width - 18
                    text: modelData
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: Math.round(Qt.application.font.pixelSize * 0.92)
                    color: SaylPalette.alert
                }
            }
        }

        ModelUpgradeBanner {
            objectName: "upgradeBanner"
            visible: root.view.showsUpgradeBanner
            width: parent.width
            beneath: root.beneath
            subtitle: root.view.upgradeSubtitle
            isUpdating: root.view.upgradeIsUpdating
            updateProgress: root.view.upgradeProgress
            onUpdate: root.view.applyUpgrade()
            onDismiss: root.view.dismissUpgrade()
        }
    }
}
