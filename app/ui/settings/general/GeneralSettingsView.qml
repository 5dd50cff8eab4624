import QtQuick
import QtQuick.Controls.Basic
import Sayl.Ui
import "../../design"
import "../../indicator"

// The General tab: starting at login, the window at launch, the look, updates, the microphone,
// the feedback sounds and the indicator, the clipboard and the history. Every control writes its
// service at once; the page's model reads the services from the settings window.
SaylForm {
    id: root
    objectName: "generalSettings"
    title: qsTr("General")
    // Given by whoever shows the page without a window's services (tests, previews).
    property GeneralSettingsViewModel viewModel: ownModel
    readonly property GeneralSettingsViewModel vm: viewModel

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    GeneralSettingsViewModel {
        id: ownModel
        settingsService: typeof settings !== "undefined" ? settings : null
        appearanceService: typeof appearanceManager !== "undefined" ? appearanceManager : null
        updaterService: typeof updaterManager !== "undefined" ? updaterManager : null
        historyService: typeof historyManager !== "undefined" ? historyManager : null
        coordinator: typeof dictationCoordinator !== "undefined" ? dictationCoordinator : null
    }

    // Each time the page is shown its device lists and login toggle are read afresh.
    onVisibleChanged: if (visible) vm.appeared()
    Component.onCompleted: if (visible) vm.appeared()

    SaylFormSection {
        objectName: "appSection"
        header: qsTr("App")

        SaylFormToggleRow {
            objectName: "launchAtLogin"
            title: qsTr("Launch at Login")
            symbol: "power"
            checked: root.vm.launchAtLogin
            onToggled: checked => root.vm.launchAtLogin = checked
        }
        Column {
            spacing: 4
            SaylFormToggleRow {
                objectName: "showDockIcon"
                width: parent.width
                title: qsTr("Open Window at Launch")
                symbol: "dock.rectangle"
                checked: root.vm.showDockIcon
                onToggled: checked => root.vm.showDockIcon = checked
            }
            Text {
                width: parent.width
                text: qsTr("When off, Sayl starts in the system tray only, without a window, from the next launch. On a desktop without a system tray, its window opens at every launch.")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: SaylPalette.inkSecondary
            }
        }
        Item {
            implicitHeight: appearancePicker.implicitHeight
            SaylFormRowLabel {
                anchors.verticalCenter: parent.verticalCenter
                title: qsTr("Appearance")
                symbol: "circle.lefthalf.filled"
            }
            SaylSegmentedPicker {
                id: appearancePicker
                objectName: "appearance"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 220
                label: qsTr("Appearance")
                options: root.vm.appearanceOptions
                value: root.vm.appearance
                onActivated: value => root.vm.appearance = value
            }
        }
    }

    SaylFormSection {
        objectName: "updatesSection"
        header: qsTr("Updates")
        footer: root.vm.updatesFooter

        SaylFormToggleRow {
            objectName: "automaticUpdates"
            visible: root.vm.checksForUpdates
            title: qsTr("Check for Updates Automatically")
            symbol: "arrow.down.circle"
            checked: root.vm.automaticallyChecksForUpdates
            onToggled: checked => root.vm.automaticallyChecksForUpdates = checked
        }
        Item {
            implicitHeight: checkNow.implicitHeight
            SaylFormRowLabel {
                anchors.verticalCenter: parent.verticalCenter
                title: root.vm.versionLabel
                symbol: "sparkles"
            }
            SaylSecondaryButton {
                id: checkNow
                objectName: "checkNow"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Check Now")
                visible: root.vm.checksForUpdates
                enabled: root.vm.canCheckForUpdates
                onClicked: root.vm.checkForUpdates()
            }
        }
    }

    SaylFormSection {
        objectName: "microphoneSection"
        header: qsTr("Microphone")
        footer: qsTr("Recordings use this device instead of the system default. The system setting is never changed.") + "\n\n"
                + qsTr("With Use Built-in Mic with Headphones on, Sayl records from your computer's own microphone when Bluetooth headphones are the system default. Recording from a headset mic switches it to call mode, which interrupts and desyncs anything playing through it.") + "\n\n"
                + qsTr("Instant Start keeps the microphone capturing between dictations so recording begins with zero delay. Audio is never kept or transcribed until you press the hotkey, but your desktop may show that the microphone is in use while it's on.")

        SaylFormPickerRow {
            objectName: "inputDevice"
            title: qsTr("Input Device")
            symbol: "mic"
            options: root.vm.inputDeviceOptions
            currentIndex: root.vm.inputDeviceIndex
            trailingInset: 30
            onActivated: index => root.vm.chooseInputDevice(index)

            SaylToolButton {
                objectName: "refreshDevices"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24
                flat: true
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Refresh available input devices")
                Accessible.name: qsTr("Refresh available input devices")
                onClicked: root.vm.refreshDevices()
                contentItem: SymbolImage {
                    name: "arrow.clockwise"
                    size: 14
                    color: SaylPalette.inkSecondary
                }
            }
        }
        Text {
            objectName: "missingInputWarning"
            visible: root.vm.inputDeviceMissing
            text: qsTr("The selected microphone isn't connected. The system default will be used.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: SaylPalette.inkSecondary
        }
        SaylFormToggleRow {
            objectName: "avoidBluetoothMicrophone"
            title: qsTr("Use Built-in Mic with Headphones")
            symbol: "airpods"
            checked: root.vm.avoidBluetoothMicrophone
            onToggled: checked => root.vm.avoidBluetoothMicrophone = checked
        }
        SaylFormToggleRow {
            objectName: "keepMicrophoneWarm"
            title: qsTr("Instant Start")
            symbol: "bolt"
            checked: root.vm.keepMicrophoneWarm
            onToggled: checked => root.vm.keepMicrophoneWarm = checked
        }
    }

    SaylFormSection {
        objectName: "feedbackSection"
        header: qsTr("Feedback")
        footer: root.vm.feedbackFooter

        SaylFormToggleRow {
            objectName: "soundEffects"
            title: qsTr("Sound Effects")
            symbol: "speaker.wave.2"
            checked: root.vm.soundEffectsEnabled
            onToggled: checked => root.vm.soundEffectsEnabled = checked
        }
        SaylFormPickerRow {
            objectName: "soundTheme"
            visible: root.vm.soundEffectsEnabled
            title: qsTr("Sound")
            symbol: "music.note"
            options: root.vm.soundThemeOptions
            currentIndex: root.vm.soundThemeIndex
            onActivated: index => root.vm.chooseSoundTheme(index)
        }
        Item {
            objectName: "volume"
            visible: root.vm.soundEffectsEnabled
            implicitHeight: volumeSlider.implicitHeight
            SaylFormRowLabel {
                anchors.verticalCenter: parent.verticalCenter
                title: qsTr("Volume")
                symbol: "speaker.wave.1"
            }
            Slider {
                id: volumeSlider
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 220
                from: 0
                to: 1
                value: root.vm.soundEffectsVolume
                Accessible.name: qsTr("Volume")
                onMoved: root.vm.soundEffectsVolume = value
            }
        }
        SaylFormPickerRow {
            objectName: "playThrough"
            visible: root.vm.soundEffectsEnabled
            title: qsTr("Play Through")
            symbol: "speaker.wave.3"
            options: root.vm.outputDeviceOptions
            currentIndex: root.vm.outputDeviceIndex
            onActivated: index => root.vm.chooseOutputDevice(index)
        }
        Item {
            implicitHeight: positionPicker.implicitHeight
            SaylFormRowLabel {
                anchors.verticalCenter: parent.verticalCenter
                title: qsTr("Recording Indicator")
                symbol: "waveform"
            }
            SaylSegmentedPicker {
                id: positionPicker
                objectName: "overlayPosition"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 160
                label: qsTr("Recording Indicator")
                options: root.vm.overlayPositionOptions
                value: root.vm.overlayPosition
                onActivated: value => root.vm.overlayPosition = value
            }
        }
        Column {
            spacing: 8
            SaylFormRowLabel {
                title: qsTr("Visualiser")
                symbol: "sparkles"
            }
            SaylSegmentedPicker {
                objectName: "visualizerStyle"
                width: parent.width
                label: qsTr("Visualiser")
                options: root.vm.visualizerStyleOptions
                value: root.vm.visualizerStyle
                onActivated: value => root.vm.visualizerStyle = value
            }
        }
        Item {
            implicitHeight: stylePreview.implicitHeight
            IndicatorStylePreview {
                id: stylePreview
                objectName: "stylePreview"
                anchors.horizontalCenter: parent.horizontalCenter
                style: root.vm.visualizerStyle
            }
        }
    }

    SaylFormSection {
        objectName: "pastingSection"
        header: qsTr("Pasting")
        footer: qsTr("When off, your previous clipboard contents are restored half a second after the app has taken the transcript.")

        SaylFormToggleRow {
            objectName: "keepTranscriptInClipboard"
            title: qsTr("Keep Transcript in Clipboard")
            symbol: "doc.on.clipboard"
            checked: root.vm.keepTranscriptInClipboard
            onToggled: checked => root.vm.keepTranscriptInClipboard = checked
        }
    }

    SaylFormSection {
        objectName: "historySection"
        header: qsTr("History")

        SaylFormToggleRow {
            objectName: "saveDictationsToHistory"
            title: qsTr("Save Dictations to History")
            symbol: "clock.arrow.circlepath"
            checked: root.vm.saveDictationsToHistory
            onToggled: checked => root.vm.saveDictationsToHistory = checked
        }
        SaylFormPickerRow {
            objectName: "keepLast"
            title: qsTr("Keep Last")
            symbol: "tray.full"
            options: root.vm.retentionOptions
            currentIndex: root.vm.retentionIndex
            onActivated: index => root.vm.chooseRetention(index)
        }
        Item {
            implicitHeight: clearButton.implicitHeight
            Button {
                id: clearButton
                objectName: "clearAllHistory"
                flat: true
                palette.buttonText: SaylPalette.alert
                text: qsTr("Clear All History…")
                icon.source: Glyphs.glyphImage("trash")
                icon.color: SaylPalette.alert
                icon.width: 14
                icon.height: 14
                onClicked: root.vm.requestClearHistory()
            }
        }
    }

    SaylDialog {
        objectName: "launchAtLoginAlert"
        parent: root
        anchors.centerIn: parent
        width: 360
        title: qsTr("Launch at Login")
        message: root.vm.launchAtLoginError
        cancelText: ""
        actionText: qsTr("OK")
        visible: root.vm.launchAtLoginError.length > 0
        onActionTriggered: accept()
        onClosed: root.vm.dismissLaunchAtLoginError()
    }

    SaylDialog {
        objectName: "clearHistoryConfirmation"
        parent: root
        anchors.centerIn: parent
        width: 360
        title: qsTr("Clear All History")
        message: qsTr("All saved transcriptions will be permanently deleted.")
        actionText: qsTr("Clear All")
        destructive: true
        visible: root.vm.showClearHistoryConfirmation
        onActionTriggered: root.vm.confirmClearHistory()
        onClosed: root.vm.cancelClearHistory()
    }
}
