import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects as Effects
import Sayl.Ui
import "../design"

// The page of one history entry: its title, a caption of facts and the cleaned transcript, with
// copy and share at the bottom and star, rename and delete at the top.
SaylThemedView {
    id: page
    objectName: "transcriptionDetail"
    property TranscriptionDetailModel detail
    // Goes back to the list.
    property var leave: function() {}
    readonly property string title: qsTr("Transcription")

    SaylBackdrop {
        id: backdrop
        anchors.fill: parent
    }

    // The whole page moves up by whatever the window's chrome pushes below the window's bottom.
    WindowChromeOverflowFix {
        objectName: "overflowFix"
        anchors.fill: parent
        // Its size is the page's; the content's own extent would feed back into it.
        implicitWidth: page.width
        implicitHeight: page.height

        Item {
            id: topBar
            anchors.left: parent.left
            anchors.right: parent.right
            height: 48

            SaylToolButton {
                id: back
                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                visible: !page.StackView.view
                icon.source: Glyphs.glyphImage("chevron.left")
                display: AbstractButton.IconOnly
                text: qsTr("Back")
                Accessible.name: text
                onClicked: page.leave()
            }
            Text {
                anchors.centerIn: parent
                text: page.title
                textFormat: Text.PlainText
                color: SaylPalette.ink
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                SaylToolButton {
                    id: starButton
                    objectName: "starButton"
                    icon.source: Glyphs.glyphImage(page.detail && page.detail.isStarred ? "star.fill" : "star")
                    icon.color: page.detail && page.detail.isStarred ? SaylPalette.accent : SaylPalette.ink
                    display: AbstractButton.IconOnly
                    text: page.detail ? page.detail.starLabel : ""
                    ToolTip.visible: hovered
                    ToolTip.text: page.detail ? page.detail.starTooltip : ""
                    Accessible.name: text
                    onClicked: page.detail.toggleStar()
                }
                SaylToolButton {
                    id: moreButton
                    objectName: "moreButton"
                    icon.source: Glyphs.glyphImage("ellipsis.circle")
                    display: AbstractButton.IconOnly
                    text: qsTr("More")
                    ToolTip.visible: hovered
                    ToolTip.text: text
                    Accessible.name: text
                    onClicked: moreMenu.popup(moreButton, 0, moreButton.height)
                }
            }
        }

        Shortcut {
            sequence: "Ctrl+Shift+S"
            enabled: page.visible && page.detail !== null
            onActivated: page.detail.toggleStar()
        }
        Shortcut {
            sequence: "Ctrl+Shift+C"
            enabled: page.visible && page.detail !== null
            onActivated: page.detail.copy()
        }

        Menu {
            id: moreMenu
            SaylMenuItem {
                text: qsTr("Rename")
                glyph: "pencil"
                onTriggered: page.detail.beginRename()
            }
            SaylMenuItem {
                text: qsTr("Delete")
                glyph: "trash"
                destructive: true
                onTriggered: page.detail.showDeleteConfirmation = true
            }
        }

        Flickable {
            id: scroller
            anchors.top: topBar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            contentWidth: width
            contentHeight: body.implicitHeight + 24 + 96
            clip: true
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: body
                y: 24
                width: Math.min(620, scroller.width - 48)
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 10

                Text {
                    objectName: "entryTitle"
                    visible: text.length > 0
                    width: parent.width
                    text: page.detail ? page.detail.title : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: SaylPalette.ink
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "caption"
                    width: parent.width
                    text: page.detail ? page.detail.caption : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: SaylPalette.inkSecondary
                    font.pixelSize: 11
                }
                TextEdit {
                    objectName: "transcript"
                    width: parent.width
                    text: page.detail ? page.detail.text : ""
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    color: SaylPalette.ink
                    selectionColor: Qt.rgba(SaylPalette.accent.r, SaylPalette.accent.g, SaylPalette.accent.b, 0.35)
                    font.pixelSize: 15
                    Accessible.role: Accessible.EditableText
                    Accessible.name: page.title
                }
            }
        }

        SaylActionCapsule {
            beneath: [backdrop, scroller]
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 22
            SaylCapsuleButton {
                objectName: "copyButton"
                text: copyFeedbackTimer.running && page.detail ? page.detail.copyFeedback : qsTr("Copy")
                contentItem: Text {
                    text: parent.text
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: copyFeedbackTimer.running && page.detail && page.detail.copyFailed
                           ? SaylPalette.alert : SaylPalette.ink
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Copy the transcript (%1)").arg(copyShortcut.nativeText)
                onClicked: page.detail.copy()
                Shortcut { id: copyShortcut; sequence: "Ctrl+Shift+C"; enabled: false }
            }
            SaylCapsuleButton {
                id: shareButton
                objectName: "shareButton"
                text: qsTr("Share")
                Accessible.name: text
                onClicked: shareMenu.popup(shareButton, 0, -shareMenu.implicitHeight - 10)
            }
        }
    }

    Timer {
        id: copyFeedbackTimer
        interval: 1500
    }
    Connections {
        target: page.detail
        function onCopyFeedbackChanged() { copyFeedbackTimer.restart() }
        function onDismissRequested() { page.leave() }
    }

    Menu {
        id: shareMenu
        objectName: "shareMenu"
        MenuItem {
            text: qsTr("Save as Text File…")
            onTriggered: page.detail.chooseTextFile(page.Window.window)
        }
        MenuItem {
            text: qsTr("Email…")
            onTriggered: page.detail.email()
        }
    }

    SaylDialog {
        objectName: "renameAlert"
        anchors.centerIn: parent
        width: 320
        title: qsTr("Rename")
        actionText: qsTr("Save")
        visible: page.detail ? page.detail.showRenameAlert : false
        onRejected: page.detail.showRenameAlert = false
        onActionTriggered: page.detail.saveTitle()
        onOpened: renameField.forceActiveFocus()
        Column {
            width: parent.width
            spacing: 6
            TextField {
                id: renameField
                width: parent.width
                placeholderText: qsTr("Title")
                text: page.detail ? page.detail.renameDraft : ""
                onTextEdited: page.detail.renameDraft = text
                onAccepted: page.detail.saveTitle()
            }
            Text {
                width: parent.width
                text: qsTr("Leave blank to remove the title.")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: SaylPalette.inkSecondary
            }
        }
    }

    SaylDialog {
        objectName: "deleteConfirmation"
        anchors.centerIn: parent
        title: qsTr("Delete Transcription")
        message: qsTr("This transcription will be permanently deleted.")
        actionText: qsTr("Delete")
        destructive: true
        visible: page.detail ? page.detail.showDeleteConfirmation : false
        onActionTriggered: page.detail.deleteEntry()
        onRejected: page.detail.showDeleteConfirmation = false
    }
}
