import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import "qrc:/ui/design"
import Sayl.Ui

// The Hotkey page: the hot key on or off, the recorder, the side of a one-modifier hot key and
// the double-tap and hold-time behaviour. Every control writes its setting at once.
SaylForm {
    id: root
    title: qsTr("Hotkey")
    readonly property QtObject settingsService: typeof settings !== "undefined" ? settings : null
    readonly property alias pageModel: page

    HotkeyPageModel {
        id: page
        settings: root.settingsService
    }

    SaylFormSection {
        footer: qsTr("Hold the hotkey to record and release to paste at the cursor, or double-tap to lock recording. Press Esc to cancel.")

        SaylFormToggleRow {
            objectName: "hotkeyEnabled"
            title: qsTr("Enable Dictation Hotkey")
            checked: root.settingsService ? root.settingsService.hotkeyEnabled : false
            onToggled: checked => {
                if (root.settingsService)
                    root.settingsService.hotkeyEnabled = checked
            }
        }
        RowLayout {
            Label {
                text: qsTr("Hotkey")
                color: SaylPalette.ink
                Layout.fillWidth: true
            }
            HotkeyRecorderView {
                objectName: "recorder"
            }
        }
        RowLayout {
            visible: page.sidePickerShown
            Label {
                text: page.sidePickerLabel
                color: SaylPalette.ink
                Layout.fillWidth: true
            }
            SaylSegmentedPicker {
                objectName: "sidePicker"
                label: page.sidePickerLabel
                options: page.sideOptions
                value: page.side
                Layout.preferredWidth: 240
                onActivated: (side) => page.chooseSide(side)
            }
        }
    }

    SaylFormSection {
        header: qsTr("Behaviour")

        SaylFormToggleRow {
            objectName: "doubleTapLock"
            title: qsTr("Double-Tap to Lock Recording")
            checked: root.settingsService ? root.settingsService.doubleTapLockEnabled : false
            onToggled: checked => {
                if (root.settingsService)
                    root.settingsService.doubleTapLockEnabled = checked
            }
        }
        SaylFormToggleRow {
            objectName: "doubleTapOnly"
            visible: page.doubleTapOnlyShown
            enabled: root.settingsService ? root.settingsService.doubleTapLockEnabled : false
            title: qsTr("Require Double-Tap to Start")
            checked: root.settingsService ? root.settingsService.useDoubleTapOnly : false
            onToggled: checked => {
                if (root.settingsService)
                    root.settingsService.useDoubleTapOnly = checked
            }
        }
        ColumnLayout {
            spacing: 4
            RowLayout {
                Label {
                    text: qsTr("Minimum Hold Time")
                    color: SaylPalette.ink
                    Layout.fillWidth: true
                }
                Slider {
                    objectName: "minimumHold"
                    from: 0.1
                    to: 1.0
                    stepSize: 0.05
                    snapMode: Slider.SnapAlways
                    value: root.settingsService ? root.settingsService.minimumKeyTime : 0.2
                    onMoved: if (root.settingsService) root.settingsService.minimumKeyTime = value
                    Accessible.name: qsTr("Minimum Hold Time")
                }
            }
            Text {
                objectName: "holdCaption"
                text: page.minimumKeyTimeCaption
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: SaylPalette.inkSecondary
            }
        }
    }
}
