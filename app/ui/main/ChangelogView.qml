import QtQuick
import QtQuick.Controls.Basic
import Sayl.Ui
import "../design"

// The What's New page: every release's notes, newest first, the running version marked.
Item {
    id: root
    implicitWidth: 460
    implicitHeight: 560

    SaylBackdrop {
        anchors.fill: parent
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn

        Column {
            width: scroll.availableWidth
            padding: 28
            spacing: 28

            Column {
                spacing: 4
                Text {
                    text: qsTr("What's New")
                    textFormat: Text.PlainText
                    color: SaylPalette.ink
                    font.pixelSize: 22
                    font.weight: Font.DemiBold
                }
                Text {
                    text: qsTr("Recent updates to Sayl")
                    textFormat: Text.PlainText
                    color: SaylPalette.inkSecondary
                    font.pixelSize: 13
                }
            }

            Repeater {
                model: Changelog.entries
                delegate: Column {
                    id: block
                    required property var modelData
                    width: scroll.availableWidth - 56
                    spacing: 12
                    objectName: "release-" + modelData.version

                    Item {
                        width: parent.width
                        height: heading.implicitHeight
                        Row {
                            id: heading
                            spacing: 8
                            Text {
                                text: qsTr("Version %1").arg(block.modelData.version)
                                textFormat: Text.PlainText
                                color: SaylPalette.ink
                                font.pixelSize: 14
                                font.weight: Font.DemiBold
                            }
                            Rectangle {
                                objectName: "currentBadge"
                                visible: block.modelData.isCurrent
                                anchors.verticalCenter: parent.verticalCenter
                                width: badge.implicitWidth + 14
                                height: badge.implicitHeight + 4
                                radius: height / 2
                                color: SaylPalette.accent
                                Text {
                                    id: badge
                                    anchors.centerIn: parent
                                    text: qsTr("Current")
                                    textFormat: Text.PlainText
                                    color: "white"
                                    font.pixelSize: 10
                                    font.weight: Font.DemiBold
                                }
                            }
                        }
                        Text {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: block.modelData.date
                            textFormat: Text.PlainText
                            color: SaylPalette.inkSecondary
                            font.pixelSize: 11
                        }
                    }

                    Column {
                        width: parent.width
                        spacing: 9
                        Repeater {
                            model: block.modelData.changes
                            delegate: Row {
                                required property string modelData
                                spacing: 9
                                Rectangle {
                                    y: 6
                                    width: 5
                                    height: 5
                                    radius: 2.5
                                    color: SaylPalette.accent
                                }
                                Text {
                                    width: block.width - 14
                                    text: parent.modelData
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    color: SaylPalette.ink
                                    font.pixelSize: 13
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
