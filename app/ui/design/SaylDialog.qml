import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects as Effects
import Sayl.Ui

// A dialog in the application's look, as its sheets have it: a rounded panel of the window's
// backdrop colour with a hairline edge and a soft shadow, the title as a heading with the message
// under it, the content below them, and at the bottom `cancelText` ("Cancel") on the leading side
// and, when `actionText` names one, the dialog's own action filled with the accent on the trailing
// side. An alert leaves `cancelText` empty and has its one button on the trailing side. Cancel and
// Escape reject the dialog; Return takes its action, unless the action is destructive, so that no
// keystroke deletes what a click must.
Dialog {
    id: dialog
    // The title of the button that does what the dialog is for; no such button when empty.
    property string actionText
    property bool actionEnabled: true
    // The action deletes or discards something: its button is filled with the alert colour.
    property bool destructive: false
    // The title of the leading button, which rejects the dialog; no such button when empty.
    property string cancelText: qsTr("Cancel")
    // Plain text under the title; nothing when empty.
    property string message
    signal actionTriggered()

    // A width of its own, so the wrapped title and message never size the panel they wrap in.
    width: Math.min(360, (parent ? parent.width : 400) - 40)
    modal: true
    closePolicy: Popup.CloseOnEscape
    leftPadding: 20
    rightPadding: 20
    topPadding: 4
    bottomPadding: 4

    background: Item {
        Effects.DropShadow {
            anchors.fill: panel
            source: panel
            radius: 18
            verticalOffset: 6
            color: Qt.rgba(0, 0, 0, SaylPalette.dark ? 0.5 : 0.22)
        }
        Rectangle {
            id: panel
            anchors.fill: parent
            radius: 12
            color: SaylPalette.canvas
            border.color: SaylPalette.hairline
        }
    }

    header: Column {
        visible: dialog.title.length > 0 || dialog.message.length > 0
        leftPadding: 20
        rightPadding: 20
        topPadding: 18
        bottomPadding: 10
        spacing: 6
        Text {
            objectName: "dialogTitle"
            visible: text.length > 0
            width: parent.width - parent.leftPadding - parent.rightPadding
            text: dialog.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: SaylPalette.ink
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "dialogMessage"
            visible: text.length > 0
            width: parent.width - parent.leftPadding - parent.rightPadding
            text: dialog.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: SaylPalette.ink
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    // Holds the focus the dialog takes when it opens, so Return reaches the action; content
    // that takes the focus itself (a text field) answers Return on its own.
    footer: Item {
        implicitHeight: 56
        focus: true
        Keys.onReturnPressed: (event) => dialog.takeDefault(event)
        Keys.onEnterPressed: (event) => dialog.takeDefault(event)
        SaylSecondaryButton {
            objectName: "dialogCancel"
            visible: dialog.cancelText.length > 0
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            text: dialog.cancelText
            onClicked: dialog.reject()
        }
        SaylDefaultButton {
            objectName: "dialogAction"
            visible: dialog.actionText.length > 0
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            text: dialog.actionText
            tint: dialog.destructive ? SaylPalette.alert : SaylPalette.accent
            enabled: dialog.actionEnabled
            onClicked: dialog.actionTriggered()
        }
    }

    function takeDefault(event) {
        event.accepted = dialog.actionText.length > 0 && dialog.actionEnabled && !dialog.destructive
        if (event.accepted)
            dialog.actionTriggered()
    }
}
