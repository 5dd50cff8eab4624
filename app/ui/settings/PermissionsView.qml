import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import "qrc:/ui/design"
import Sayl.Ui

// The Permissions page: the microphone, posting keys and reading keys, each marked granted or
// offering "Enable…", which reads it again and otherwise says how to grant it.
SaylForm {
    id: root
    title: qsTr("Permissions")
    readonly property QtObject permissionsService: typeof permissions !== "undefined" ? permissions : null
    readonly property QtObject monitorService: typeof hotkeyMonitor !== "undefined" ? hotkeyMonitor : null
    readonly property alias pageModel: page
    readonly property alias guidanceDialog: guidance

    PermissionsPageModel {
        id: page
        permissions: root.permissionsService
        hotkeyMonitor: root.monitorService
        onGuidanceShown: (text) => { guidance.message = text; guidance.open() }
    }

    // Each time the page shows, the microphone is read again.
    onVisibleChanged: if (visible) page.pageShown()
    Component.onCompleted: if (visible) page.pageShown()

    component PermissionRow: RowLayout {
        id: permissionRow
        property string glyph
        property string title
        property string description
        // The description says what is wrong.
        property bool descriptionIsAlert: false
        property bool granted
        signal enable()
        spacing: 12

        SymbolImage {
            Layout.preferredWidth: 28
            Layout.alignment: Qt.AlignVCenter
            name: permissionRow.glyph
            size: 20
            color: SaylPalette.accent
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                text: permissionRow.title
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: Font.Medium
                color: SaylPalette.ink
            }
            Text {
                Layout.fillWidth: true
                text: permissionRow.description
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: permissionRow.descriptionIsAlert ? SaylPalette.alert : SaylPalette.inkSecondary
                wrapMode: Text.Wrap
            }
        }
        SymbolImage {
            objectName: "granted"
            visible: permissionRow.granted
            name: "checkmark.circle.fill"
            size: 20
            color: SaylPalette.accent
            Accessible.ignored: false
            Accessible.role: Accessible.Graphic
            Accessible.name: qsTr("Granted")
        }
        SaylSecondaryButton {
            objectName: "enable"
            visible: !permissionRow.granted
            text: qsTr("Enable…")
            onClicked: permissionRow.enable()
        }
    }

    SaylFormSection {
        footer: qsTr("Once Sayl can send keys or read the hotkey, the hotkey listener restarts automatically. On X11 both come with the display server. On Wayland, reading the hotkey needs your user in the \"input\" group, and sending keys needs write access to /dev/uinput or a compositor with a virtual keyboard (sway, Hyprland and other wlroots compositors); without them, both work only in X11 applications.")

        PermissionRow {
            objectName: "microphoneRow"
            glyph: "mic.fill"
            title: qsTr("Microphone")
            description: page.microphoneProblem.length > 0 ? page.microphoneProblem
                                                           : qsTr("Required to record your speech.")
            descriptionIsAlert: page.microphoneProblem.length > 0
            granted: page.microphoneGranted
            onEnable: page.requestMicrophone()
        }
        PermissionRow {
            objectName: "accessibilityRow"
            glyph: "accessibility"
            title: qsTr("Sending Keys")
            description: qsTr("Required to paste transcripts into other apps.")
            granted: page.accessibilityGranted
            onEnable: page.requestAccessibility()
        }
        PermissionRow {
            objectName: "inputMonitoringRow"
            glyph: "keyboard"
            title: qsTr("Reading the Hotkey")
            description: qsTr("Required so the dictation hotkey works in every app.")
            granted: page.inputMonitoringGranted
            onEnable: page.requestInputMonitoring()
        }
    }

    SaylDialog {
        id: guidance
        objectName: "guidance"
        title: qsTr("How to Grant This Permission")
        cancelText: ""
        actionText: qsTr("OK")
        anchors.centerIn: parent
        width: Math.min(400, root.width - 40)
        onActionTriggered: accept()
    }
}
