import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Sayl.Ui
import "../design"
import "../motion"

// The main window's content: one centre stage that follows what the application does (the record
// button, the recording stage, the writing orb, the result page), the action bar under it, the
// toolbar above, and the window's alerts. Every rule is in the view model of the window's context
// ("mainViewModel"); the history and the models pages are pushed by name and show nothing when
// this build lacks them.
SaylThemedView {
    id: root
    objectName: "mainView"
    readonly property var view: mainViewModel
    readonly property bool reduced: Accessibility.reduceMotion

    implicitWidth: 520
    implicitHeight: 680

    readonly property bool onScreen: Window.window !== null && Window.window.visible
    onOnScreenChanged: if (onScreen) view.viewShown()
    Component.onCompleted: if (onScreen) view.viewShown()

    // Pushes the page at `url` when this build has it.
    function pushPage(url) {
        const page = Qt.createComponent(url)
        if (page.status !== Component.Ready) {
            console.info("No page at " + url)
            return
        }
        stack.push(page)
    }

    function goBack() {
        if (stack.depth > 1) stack.pop()
        else view.goBack()
    }

    // Whether the user may be looking at the window; the view holds what it shows for a
    // dictation made while nobody is.
    property bool attended: Qt.application.state === Qt.ApplicationActive
    Binding {
        target: root.view
        property: "attended"
        value: root.attended
    }

    // Ctrl+R starts a note, stops the note recording, or starts a new one from the result page.
    // From a page pushed over the stage it returns to the stage first: the microphone never
    // records out of sight.
    readonly property bool recordKeyActs: view.stagePhase === 1
                                          || ((view.stagePhase === 0 || view.stagePhase === 3)
                                              && view.canStart)
    function recordKey() {
        if (stack.depth > 1) stack.pop(null, StackView.Immediate)
        if (view.stagePhase === 1) view.stopNote()
        else if (view.stagePhase === 0) orbButton.press()
        else view.startNote()
    }
    Shortcut {
        sequence: "Ctrl+R"
        enabled: root.recordKeyActs
        onActivated: root.recordKey()
    }

    SaylBackdrop {
        id: backdrop
        anchors.fill: parent
    }

    MainToolbar {
        id: toolbar
        objectName: "mainToolbar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        view: root.view
        depth: stack.depth
        onOpenHistory: root.pushPage("qrc:/ui/history/HistoryView.qml")
        onOpenModels: root.pushPage("qrc:/ui/settings/ModelsView.qml")
        onOpenSettings: app.openSettings()
        onGoBack: root.goBack()
    }

    StackView {
        id: stack
        objectName: "pages"
        anchors.top: toolbar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        initialItem: home
    }

    Item {
        id: home
        objectName: "home"

        Item {
            id: stageArea
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: actionBar.top

            // Places a child's hero centre at 46 % of the height, at least 76 points down.
            function topFor(childHeight, heroCentre) {
                return root.view.stageChildTop(height, childHeight, heroCentre, 0.46, 76)
            }

            StageTransition {
                objectName: "recordingStage"
                anchors.fill: parent
                active: root.view.stagePhase === 1
                kind: "focusShift"
                RecordingStage {
                    id: recordingStage
                    view: root.view
                    width: stageArea.width
                    y: stageArea.topFor(height, heroCentre)
                    onStopRequested: root.view.stopNote()
                }
            }

            StageTransition {
                objectName: "processingStage"
                anchors.fill: parent
                active: root.view.stagePhase === 2
                kind: "focusShift"
                Column {
                    id: processing
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: stageArea.topFor(height, 1.3 * 84 / 2)
                    spacing: 26
                    SaylOrbWriting {
                        anchors.horizontalCenter: parent.horizontalCenter
                        diameter: 84
                        pausesInBackground: true
                    }
                    Column {
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 6
                        ShimmerLabel {
                            objectName: "processingLabel"
                            anchors.horizontalCenter: parent.horizontalCenter
                            pausesInBackground: true
                            text: root.view.processingTitle
                            color: SaylPalette.ink
                            font.pixelSize: Math.round(Qt.application.font.pixelSize * 1.54)
                            font.weight: Font.DemiBold
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: qsTr("On this computer; nothing leaves it")
                            textFormat: Text.PlainText
                            font.pixelSize: Qt.application.font.pixelSize + 2
                            color: SaylPalette.inkSecondary
                        }
                    }
                }
            }

            StageTransition {
                objectName: "resultStage"
                anchors.fill: parent
                active: root.view.stagePhase === 3
                kind: "fade"
                TranscriptPage {
                    anchors.fill: parent
                    caption: root.view.resultCaption
                    text: root.view.transcript
                    isLong: root.view.transcriptIsLong
                    reveals: true
                    columnTopInset: 28
                    columnBottomInset: 24
                }
            }

            StageTransition {
                objectName: "idleStage"
                anchors.fill: parent
                active: root.view.stagePhase === 0
                kind: "swell"
                Column {
                    id: idle
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(stageArea.width - 48, 440)
                    y: stageArea.topFor(height, orbButton.height / 2)
                    spacing: 22

                    SaylOrbButton {
                        id: orbButton
                        objectName: "orbButton"
                        anchors.horizontalCenter: parent.horizontalCenter
                        diameter: 128
                        isDisabled: !root.view.canStart
                        label: qsTr("Start recording")
                        hint: root.view.idleHint
                        opacity: root.view.isInitializing ? 0 : 1
                        focus: true
                        onActivated: root.view.startNote()
                        ToolTipArea {
                            text: root.view.canStart
                                  ? "Record (" + root.view.shortcutText("Ctrl+R") + ")"
                                  : root.view.idleHint
                        }
                    }

                    Item {
                        objectName: "idleCaption"
                        width: parent.width
                        height: root.view.showsReadyCaption ? ready.height : hint.height
                        opacity: root.view.isInitializing ? 0 : 1
                        Accessible.ignored: true

                        Column {
                            id: ready
                            visible: root.view.showsReadyCaption
                            anchors.horizontalCenter: parent.horizontalCenter
                            spacing: 10
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: qsTr("Click to record")
                                textFormat: Text.PlainText
                                font.pixelSize: Qt.application.font.pixelSize + 2
                                font.weight: Font.Medium
                                color: SaylPalette.ink
                            }
                            Row {
                                visible: root.view.hotkeyEnabled
                                anchors.horizontalCenter: parent.horizontalCenter
                                spacing: 6
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: qsTr("or hold")
                                    textFormat: Text.PlainText
                                    font.pixelSize: Math.round(Qt.application.font.pixelSize * 0.92)
                                    color: SaylPalette.inkSecondary
                                }
                                Rectangle {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: keycap.implicitWidth + 14
                                    height: keycap.implicitHeight + 4
                                    radius: 5
                                    color: Qt.rgba(SaylPalette.inkSecondary.r, SaylPalette.inkSecondary.g, SaylPalette.inkSecondary.b, 0.14)
                                    border.width: 0.5
                                    border.color: Qt.rgba(SaylPalette.inkSecondary.r, SaylPalette.inkSecondary.g, SaylPalette.inkSecondary.b, 0.25)
                                    Text {
                                        id: keycap
                                        anchors.centerIn: parent
                                        text: root.view.hotkeyDisplay
                                        textFormat: Text.PlainText
                                        font.pixelSize: Math.round(Qt.application.font.pixelSize * 0.92)
                                        font.weight: Font.Medium
                                        color: SaylPalette.inkSecondary
                                    }
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: root.view.hotkeyReach
                                    textFormat: Text.PlainText
                                    font.pixelSize: Math.round(Qt.application.font.pixelSize * 0.92)
                                    color: SaylPalette.inkSecondary
                                }
                            }
                        }
                        Text {
                            id: hint
                            objectName: "idleHint"
                            visible: !root.view.showsReadyCaption
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: root.view.idleHint
                            textFormat: Text.PlainText
                            font.pixelSize: Qt.application.font.pixelSize + 2
                            color: root.view.idleHintIsAlert ? SaylPalette.alert : SaylPalette.inkSecondary
                        }
                    }
                }
            }

            SaylWordmark {
                objectName: "wordmark"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: parent.top
                anchors.topMargin: 28
                size: 26
                visible: opacity > 0
                opacity: root.view.stagePhase === 3 || root.view.isInitializing ? 0 : 1
                Behavior on opacity { NumberAnimation { duration: 200 } }
            }
        }

        MainActionBar {
            id: actionBar
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            view: root.view
            beneath: [backdrop, stageArea]
        }
    }

    SaylDialog {
        objectName: "errorAlert"
        title: qsTr("Error")
        message: root.view.error
        cancelText: ""
        actionText: qsTr("OK")
        anchors.centerIn: parent
        width: Math.min(root.width - 48, 380)
        visible: root.view.error.length > 0
        onActionTriggered: accept()
        onClosed: root.view.clearError()
    }

    SaylDialog {
        objectName: "modelUpdatedAlert"
        title: qsTr("Model Updated")
        message: root.view.completedUpgradeMessage
        cancelText: qsTr("Keep It")
        actionText: qsTr("Delete Old Model")
        destructive: true
        anchors.centerIn: parent
        width: Math.min(root.width - 48, 380)
        visible: root.view.completedUpgradeMessage.length > 0
        property bool answered: false
        onOpened: answered = false
        onClosed: if (!answered) root.view.finishUpgrade(false)
        onActionTriggered: {
            answered = true
            root.view.finishUpgrade(true)
            close()
        }
    }

    // The onboarding, while it was never finished or was asked for again: a window-modal child
    // window, taller than this one; nothing when this build has no onboarding page. Closing
    // the window any other way than through its finish button stores nothing. Its page is built
    // while the window is still hidden, and the window maps only once the page is there, on the
    // light backdrop colour: on a busy machine building the page takes seconds, which a mapped
    // window spent blank.
    Window {
        id: setupSheet
        objectName: "setupSheet"
        readonly property var page: Qt.createComponent("qrc:/ui/setup/SetupView.qml",
                                                       Component.PreferSynchronous)
        transientParent: root.Window.window
        modality: Qt.WindowModal
        flags: Qt.Dialog
        title: qsTr("Welcome to Sayl")
        color: SaylPalette.canvas
        width: setupLoader.item ? setupLoader.item.implicitWidth : 420
        height: setupLoader.item ? setupLoader.item.implicitHeight : 700
        minimumWidth: width
        maximumWidth: width
        minimumHeight: height
        maximumHeight: height
        readonly property bool wanted: root.onScreen && root.view.showSetup
                                       && page.status === Component.Ready
        // Hidden, not closed, while the main window is: closing is the user's or the finish
        // button's, and only that ends the onboarding for this run. Shown a moment after the
        // main window, which the window manager must have mapped first to keep it on top.
        onWantedChanged: wanted ? showLater.restart() : hide()
        Component.onCompleted: if (wanted) showLater.restart()
        function showWhenReady() {
            if (wanted && !showLater.running && setupLoader.status === Loader.Ready) show()
        }
        Timer {
            id: showLater
            interval: 250
            onTriggered: setupSheet.showWhenReady()
        }
        onClosing: root.view.showSetup = false
        Loader {
            id: setupLoader
            objectName: "setupLoader"
            anchors.fill: parent
            active: setupSheet.wanted || setupSheet.visible
            sourceComponent: setupSheet.page.status === Component.Ready ? setupSheet.page : null
            onLoaded: {
                if (item.dismissRequested) item.dismissRequested.connect(setupSheet.close)
                setupSheet.showWhenReady()
            }
        }
    }
}
