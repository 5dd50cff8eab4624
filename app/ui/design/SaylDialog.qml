import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects as Effects
import Sayl.Ui

// A dialog in the application's look, as its sheets have it: a rounded panel of the window's
// backdrop colour with a hairline edge and a soft shadow, the title as a heading, the content
// below it, and at the bottom Cancel on the leading side and, when `actionText` names one, the
// dialog's own action filled with the accent on the trailing side. Cancel and Escape reject it.
Dialog {
    id: dialog
    // The title of the button that does what the dialog is for; no such button when empty.
    property string actionText
    property bool actionEnabled: true
    signal actionTriggered()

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

    header: Text {
        objectName: "dialogTitle"
        visible: text.length > 0
        leftPadding: 20
        rightPadding: 20
        topPadding: 18
        bottomPadding: 10
        text: dialog.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 15
        font.weight: Font.DemiBold
        color: SaylPalette.ink
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    footer: Item {
        implicitHeight: 56
        Button {
            objectName: "dialogCancel"
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Cancel")
            onClicked: dialog.reject()
        }
        SaylDefaultButton {
            objectName: "dialogAction"
            visible: dialog.actionText.length > 0
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            text: dialog.actionText
            enabled: dialog.actionEnabled
            onClicked: dialog.actionTriggered()
        }
    }
}
