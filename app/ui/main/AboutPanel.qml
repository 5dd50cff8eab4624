import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Sayl.Ui
import "../design"

// The About panel: the application's mark, name and version, the models and libraries it is built
// with (each maker and licence in one column beside the names; the list scrolls, so the panel fits
// a small screen however long it grows), and where updates come from. Close and Escape close it.
Window {
    id: panel
    objectName: "about"
    property string version
    // One {name, description} per row.
    property var credits: []
    property string updatesNote
    // How many rows of the credits show at once.
    readonly property int rowsShown: 8

    title: "About Sayl"
    flags: Qt.Dialog
    visible: false
    color: SaylPalette.canvas
    width: view.implicitWidth
    height: view.implicitHeight
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height

    Shortcut {
        sequence: StandardKey.Cancel
        onActivated: panel.close()
    }

    SaylThemedView {
        id: view
        anchors.fill: parent
        implicitWidth: 420
        implicitHeight: content.implicitHeight + 48

        SaylBackdrop {
            anchors.fill: parent
        }

        FontMetrics {
            id: rowFont
            font.pixelSize: 13
        }

        Column {
            id: content
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 16

            Row {
                spacing: 14
                Rectangle {
                    width: 56
                    height: 56
                    radius: 14
                    gradient: Gradient {
                        GradientStop { position: 0; color: SaylPalette.glowIndigo }
                        GradientStop { position: 1; color: SaylPalette.accent }
                    }
                    Accessible.ignored: true
                    SymbolImage {
                        anchors.centerIn: parent
                        name: "sayl.waveform"
                        size: 30
                        color: "white"
                    }
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    SaylWordmark {
                        size: 26
                        Accessible.name: "Sayl"
                    }
                    Text {
                        objectName: "version"
                        text: qsTr("Version %1").arg(panel.version)
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        color: SaylPalette.inkSecondary
                    }
                }
            }

            Rectangle {
                width: parent.width
                height: credits.implicitHeight + 24
                radius: 10
                color: SaylPalette.surface
                border.width: 1
                border.color: SaylPalette.hairline

                Column {
                    id: credits
                    x: 14
                    y: 12
                    width: parent.width - 28
                    spacing: 8
                    Text {
                        objectName: "creditsIntroduction"
                        text: qsTr("Built with open-source models and libraries:")
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        color: SaylPalette.ink
                    }
                    Flickable {
                        id: scroller
                        objectName: "creditsScroller"
                        width: parent.width
                        height: Math.min(rows.implicitHeight, panel.rowsShown * scroller.rowHeight)
                        contentHeight: rows.implicitHeight
                        boundsBehavior: Flickable.StopAtBounds
                        clip: true
                        readonly property real rowHeight: Math.ceil(rowFont.height) + 5
                        ScrollBar.vertical: ScrollBar {
                            policy: scroller.contentHeight > scroller.height ? ScrollBar.AlwaysOn
                                                                             : ScrollBar.AsNeeded
                        }

                        // Names in one column, descriptions in the next, so every description
                        // starts at one place clear of the longest name.
                        Row {
                            id: rows
                            spacing: 16
                            Column {
                                Repeater {
                                    model: panel.credits
                                    delegate: Text {
                                        required property var modelData
                                        objectName: "creditName"
                                        height: scroller.rowHeight
                                        text: modelData.name
                                        textFormat: Text.PlainText
                                        font.pixelSize: 13
                                        font.weight: Font.DemiBold
                                        color: SaylPalette.ink
                                    }
                                }
                            }
                            Column {
                                Repeater {
                                    model: panel.credits
                                    delegate: Text {
                                        required property var modelData
                                        objectName: "creditDescription"
                                        height: scroller.rowHeight
                                        text: modelData.description
                                        textFormat: Text.PlainText
                                        font.pixelSize: 13
                                        color: SaylPalette.inkSecondary
                                    }
                                }
                            }
                        }
                    }
                }
            }

            Text {
                objectName: "updates"
                width: parent.width
                text: panel.updatesNote
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: SaylPalette.inkSecondary
            }

            Item {
                width: parent.width
                height: close.implicitHeight
                SaylSecondaryButton {
                    id: close
                    objectName: "closeAbout"
                    anchors.right: parent.right
                    text: qsTr("Close")
                    onClicked: panel.close()
                }
            }
        }
    }
}
