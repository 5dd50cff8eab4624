import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sayl.Ui
import "../design"

// The first-run setup: everything dictation needs as one checklist (the microphone, the two
// input permissions, a downloaded model), the language question that picks the model, four
// preferences and the one button that ends the setup. Every rule is in the view model; the
// window's services reach it through the context.
SaylThemedView {
    id: root
    objectName: "setupView"
    // Given by whoever shows the view without a window's services (tests, screenshots).
    property SetupViewModel viewModel: ownModel
    signal dismissRequested()

    implicitWidth: 420
    implicitHeight: viewModel.sheetHeight
    Behavior on implicitHeight {
        enabled: !Accessibility.reduceMotion
        NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
    }

    // The window's services, read here: inside the view model the same names are its own.
    readonly property QtObject windowModelManager: typeof modelManager !== "undefined" ? modelManager : null
    readonly property QtObject windowPermissions: typeof permissions !== "undefined" ? permissions : null
    readonly property QtObject windowCoordinator:
        typeof dictationCoordinator !== "undefined" ? dictationCoordinator : null

    SetupViewModel {
        id: ownModel
        modelManager: root.windowModelManager
        permissions: root.windowPermissions
        coordinator: root.windowCoordinator
    }

    Connections {
        target: root.viewModel
        function onDismissRequested() { root.dismissRequested() }
        function onPrivacyGuidanceRequested(guidance) {
            guidanceDialog.message = guidance
            guidanceDialog.open()
        }
    }

    Component.onCompleted: viewModel.appear()

    SaylBackdrop {
        anchors.fill: parent
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 28
            Layout.bottomMargin: 20
            spacing: 10
            Item {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 84
                implicitHeight: 84
                SaylOrb {
                    anchors.centerIn: parent
                    diameter: 56
                    respondsToTouch: false
                    ownsClick: true
                    showsRipples: true
                }
            }
            SaylWordmark {
                Layout.alignment: Qt.AlignHCenter
                size: 30
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                horizontalAlignment: Text.AlignHCenter
                text: root.viewModel.hotkeyLine + "\n"
                      + qsTr("Your speech is transcribed on-device and pasted at the cursor.")
                textFormat: Text.PlainText
                color: SaylPalette.inkSecondary
                font.pixelSize: 12
            }
        }

        // Steps and preferences keep their heights; where they run longer than the sheet allows,
        // they scroll rather than overlap, and say so: a scroll bar that stays, and the last
        // card fading out above the button while more lies below.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Flickable {
                id: middle
                objectName: "setupScroller"
                anchors.fill: parent
                contentWidth: width
                contentHeight: middleColumn.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                readonly property bool scrolls: contentHeight > height + 1
                ScrollBar.vertical: ScrollBar {
                    objectName: "setupScrollBar"
                    policy: middle.scrolls ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                }
                ColumnLayout {
                    id: middleColumn
                    width: middle.width
                    spacing: 0
                    ColumnLayout {
                        id: stepList
                        Layout.fillWidth: true
                        Layout.leftMargin: 28
                        Layout.rightMargin: 28
                        spacing: 12
                        Repeater {
                            model: root.viewModel.steps
                            delegate: SetupStepRow {
                                required property var modelData
                                Layout.fillWidth: true
                                number: modelData.number
                                title: modelData.title
                                done: modelData.done
                                downloading: modelData.downloading
                                progress: root.viewModel.downloadProgress
                                onActivated: {
                                    if (number === "1") root.viewModel.requestMicrophone()
                                    else if (number === "2") root.viewModel.enableAccessibility()
                                    else if (number === "3") root.viewModel.enableInputMonitoring()
                                    else languageDialog.open()
                                }
                            }
                        }
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.leftMargin: 28
                        Layout.rightMargin: 28
                        spacing: 8
                        Text {
                            Layout.topMargin: 16
                            text: qsTr("PREFERENCES")
                            textFormat: Text.PlainText
                            color: SaylPalette.inkTertiary
                            font.pixelSize: 10
                            font.weight: Font.DemiBold
                        }
                        SetupPreferenceCard {
                            objectName: "hotkeyCard"
                            Layout.fillWidth: true
                            visible: root.viewModel.showsHotkeyCard
                            symbol: "option"
                            title: qsTr("Hotkey")
                            SaylSegmentedPicker {
                                objectName: "hotkeySidePicker"
                                label: qsTr("Hotkey")
                                options: root.viewModel.hotkeySideOptions.map((text, i) => ({ text: text, value: i }))
                                value: root.viewModel.hotkeySideIndex
                                onActivated: (value) => root.viewModel.setHotkeySide(value)
                            }
                        }
                        SetupPreferenceCard {
                            objectName: "spellingCard"
                            Layout.fillWidth: true
                            symbol: "character.book.closed"
                            title: qsTr("Spelling")
                            stacked: true
                            caption: root.viewModel.spellingCaption
                            captionInset: 0
                            SaylSegmentedPicker {
                                label: qsTr("Spelling")
                                options: [{ text: qsTr("Automatic"), value: 0 }, { text: qsTr("British"), value: 1 },
                                          { text: qsTr("American"), value: 2 }]
                                value: root.viewModel.spellingIndex
                                onActivated: (value) => root.viewModel.setSpelling(value)
                            }
                        }
                        SetupPreferenceCard {
                            objectName: "indicatorCard"
                            Layout.fillWidth: true
                            symbol: "waveform"
                            title: qsTr("Recording Indicator")
                            SaylSegmentedPicker {
                                objectName: "indicatorPicker"
                                label: qsTr("Recording Indicator")
                                options: [{ text: qsTr("Top"), value: 0 }, { text: qsTr("Bottom"), value: 1 }]
                                value: root.viewModel.overlayIndex
                                onActivated: (value) => root.viewModel.setOverlay(value)
                            }
                        }
                        SetupPreferenceCard {
                            objectName: "typeAsYouSpeakCard"
                            Layout.fillWidth: true
                            visible: root.viewModel.showsTypeAsYouSpeakCard
                            opacity: visible ? 1 : 0
                            Behavior on opacity {
                                enabled: !Accessibility.reduceMotion
                                NumberAnimation { duration: 200 }
                            }
                            symbol: "keyboard"
                            title: qsTr("Type as You Speak")
                            caption: qsTr("Types each word straight into the app as you talk, instead of pasting at the end.")
                            captionInset: 32
                            SaylSwitch {
                                objectName: "typeAsYouSpeakSwitch"
                                Accessible.name: qsTr("Type as You Speak")
                                checked: root.viewModel.typeAsYouSpeakEnabled
                                onToggled: root.viewModel.setTypeAsYouSpeak(checked)
                                scale: 0.8
                            }
                        }
                    }

                }
            }
            Rectangle {
                objectName: "setupScrollFade"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                // Clear of the scroll bar, which stays readable.
                anchors.rightMargin: 12
                height: 36
                visible: middle.scrolls && !middle.atYEnd
                gradient: Gradient {
                    GradientStop { position: 0; color: "transparent" }
                    GradientStop { position: 1; color: SaylPalette.canvas }
                }
            }
        }

        SaylDefaultButton {
            id: finishButton
            objectName: "finishButton"
            Layout.fillWidth: true
            Layout.leftMargin: 28
            Layout.rightMargin: 28
            Layout.topMargin: 8
            Layout.bottomMargin: 24
            topPadding: 8
            bottomPadding: 8
            text: root.viewModel.finishLabel
            font.pixelSize: 13
            font.weight: Font.Medium
            onClicked: root.viewModel.finishSetup()
        }
    }

    SaylDialog {
        id: languageDialog
        objectName: "languageDialog"
        title: qsTr("Which best describes how you'll dictate?")
        anchors.centerIn: parent
        width: root.width - 48
        Column {
            width: parent.width
            spacing: 12
            Text {
                width: parent.width
                text: qsTr("This sets your default transcription model. The English model transcribes live as you talk; the live multilingual option does the same in 40 languages. You can change it later in Settings.")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: SaylPalette.inkSecondary
            }
            // The answers as the rows of one card; the one under the pointer takes the accent.
            SaylFormSection {
                width: parent.width
                Repeater {
                    model: [qsTr("Mainly English"), qsTr("Multiple languages"),
                            qsTr("Multiple languages, live as you speak")]
                    delegate: AbstractButton {
                        id: answer
                        required property string modelData
                        required property int index
                        objectName: "answer" + index
                        implicitHeight: 22
                        text: modelData
                        hoverEnabled: true
                        Accessible.name: text
                        contentItem: Text {
                            text: answer.text
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            verticalAlignment: Text.AlignVCenter
                            font.pixelSize: 13
                            color: answer.hovered || answer.visualFocus ? SaylPalette.accent
                                                                        : SaylPalette.ink
                        }
                        HoverHandler {
                            cursorShape: Qt.PointingHandCursor
                        }
                        onClicked: {
                            languageDialog.close()
                            root.viewModel.chooseModel(index)
                        }
                    }
                }
            }
        }
    }

    // Linux has no settings pane to open: what the user can do is said here instead.
    SaylDialog {
        id: guidanceDialog
        objectName: "privacyGuidance"
        cancelText: ""
        actionText: qsTr("OK")
        anchors.centerIn: parent
        width: root.width - 48
        onActionTriggered: accept()
    }

    DownloadFailureAlert {
        failed: root.viewModel.downloadErrorPresented
        failureMessage: root.viewModel.downloadFailureMessage
        onDismiss: root.viewModel.acknowledgeDownloadFailure()
    }
}
