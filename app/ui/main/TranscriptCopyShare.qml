import QtQuick
import QtQuick.Controls.Basic
import Sayl.Ui
import "../design"

// The copy and share controls over a transcript. "Copied" shows only when the clipboard took the
// text; a clipboard that dropped it says "Copy failed" in the alert colour.
Row {
    id: root
    property var view
    spacing: 2

    SaylCapsuleButton {
        id: copyButton
        objectName: "copyButton"
        primary: !root.view.copyFailed
        alert: root.view.copyFailed
        text: root.view.copyLabel
        glyph: root.view.copied && !root.view.copyFailed ? "checkmark" : "doc.on.doc"
        onClicked: root.view.copyTranscript()
        ToolTipArea { text: qsTr("Copy the transcript (%1)").arg(root.view.shortcutText("Ctrl+Shift+C")) }
    }
    Shortcut {
        sequence: "Ctrl+Shift+C"
        enabled: copyButton.visible && copyButton.enabled
        onActivated: root.view.copyTranscript()
    }

    SaylCapsuleButton {
        id: shareButton
        objectName: "shareButton"
        text: qsTr("Share")
        glyph: "square.and.arrow.up"
        onClicked: shareMenu.open()
        // Not over its own open menu, where the tip would cover the menu's items.
        ToolTipArea { text: shareMenu.visible ? "" : qsTr("Share") }

        Menu {
            id: shareMenu
            objectName: "shareMenu"
            // Above the whole pill, clear of its edge: the button sits 4 px inside it.
            y: -implicitHeight - 10
            MenuItem {
                objectName: "saveAsTextFile"
                text: qsTr("Save as Text File\u2026")
                onTriggered: root.view.chooseTextFile(root.Window.window)
            }
            MenuItem {
                text: qsTr("Email\u2026")
                onTriggered: root.view.emailTranscript()
            }
        }
    }
}
