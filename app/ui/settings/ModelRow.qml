import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import "qrc:/ui/design"
import Sayl.Ui

// One catalogue model on the Models page: the selection ring, name and badge, facts and
// ratings, when to use it, and at the right the download button, its progress or the
// downloaded mark. The row holds nothing; the page hands it every value and the actions.
Item {
    id: row
    // The row's state as the page computes it (see ModelsPageModel's rows).
    property var model: ({})
    signal select()
    signal download()
    signal remove()
    readonly property alias contextMenu: menu

    implicitHeight: layout.implicitHeight + 16
    implicitWidth: 400
    Accessible.role: Accessible.ListItem
    Accessible.name: model.displayName || ""

    RowLayout {
        id: layout
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        // A radio button, so assistive technology reads the choice and its state: a control
        // resets a role given through Accessible.role to its own. Not checkable: the selection
        // comes from the model, whatever a click does.
        RadioButton {
            id: selectButton
            objectName: "selectModel"
            Layout.fillWidth: true
            implicitHeight: label.implicitHeight
            padding: 0
            spacing: 0
            indicator: null
            checkable: false
            checked: !!row.model.isSelected
            Accessible.name: row.model.displayName || ""
            onClicked: row.select()

            contentItem: RowLayout {
                id: label
                spacing: 12

                Rectangle {
                    objectName: "selectionRing"
                    Layout.preferredWidth: 22
                    Layout.preferredHeight: 22
                    Layout.alignment: Qt.AlignVCenter
                    radius: 11
                    color: "transparent"
                    border.width: 2
                    border.color: row.model.isSelected
                                  ? SaylPalette.accent
                                  : Qt.rgba(0.5, 0.5, 0.5, 0.3)
                    Rectangle {
                        visible: !!row.model.isSelected
                        anchors.centerIn: parent
                        width: 12
                        height: 12
                        radius: 6
                        color: SaylPalette.accent
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4

                    // Stretched across the column, so the column fills its place whether or not
                    // a description stretches it, and every name starts in the same place.
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Text {
                            objectName: "modelName"
                            text: row.model.displayName || ""
                            textFormat: Text.PlainText
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: SaylPalette.ink
                        }
                        Label {
                            objectName: "modelBadge"
                            visible: (row.model.badge || "").length > 0
                            text: (row.model.badge || "").toUpperCase()
                            textFormat: Text.PlainText
                            font.pixelSize: 9
                            font.weight: Font.DemiBold
                            color: SaylPalette.accent
                            leftPadding: 5
                            rightPadding: 5
                            topPadding: 2
                            bottomPadding: 2
                            background: Rectangle {
                                radius: height / 2
                                color: Qt.rgba(SaylPalette.accent.r, SaylPalette.accent.g, SaylPalette.accent.b, 0.15)
                            }
                        }
                        Item { Layout.fillWidth: true }
                    }

                    RowLayout {
                        spacing: 10
                        Text {
                            text: row.model.languageSupport || ""
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            color: SaylPalette.inkSecondary
                        }
                        Rectangle { width: 1; height: 10; color: SaylPalette.hairline }
                        RatingIndicator {
                            icon: "scope"
                            rating: row.model.accuracyStars || 0
                            maxRating: 5
                            helpText: qsTr("Accuracy")
                        }
                        RatingIndicator {
                            icon: "bolt"
                            rating: row.model.speedStars || 0
                            maxRating: 5
                            helpText: qsTr("Speed")
                        }
                        Rectangle { width: 1; height: 10; color: SaylPalette.hairline }
                        Text {
                            objectName: "storageSize"
                            text: row.model.storageSize || ""
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            color: SaylPalette.inkTertiary
                        }
                    }

                    Text {
                        objectName: "whenToUse"
                        visible: (row.model.whenToUse || "").length > 0
                        Layout.fillWidth: true
                        Layout.topMargin: 1
                        text: row.model.whenToUse || ""
                        textFormat: Text.PlainText
                        font.pixelSize: 10
                        color: SaylPalette.inkTertiary
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }
            }
        }

        // The accessory: progress while this model downloads, else the mark or the button.
        Item {
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: progress.visible ? progress.implicitWidth
                           : mark.visible ? mark.implicitWidth : downloadButton.implicitWidth
            implicitHeight: progress.visible ? Math.max(22, progress.implicitHeight) : 22

            Row {
                id: progress
                objectName: "downloadProgress"
                visible: !!row.model.isDownloading
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                CountingText {
                    objectName: "progressText"
                    anchors.verticalCenter: parent.verticalCenter
                    // Beside the longest name and facts at the settings window's width, the
                    // longer labels take two lines instead of lying over the size.
                    maximumWidth: 110
                    text: row.model.progressText || ""
                    font.pixelSize: 11
                    color: SaylPalette.inkSecondary
                }
                DownloadProgressRing {
                    anchors.verticalCenter: parent.verticalCenter
                    progress: row.model.downloadProgress || 0
                    size: 18
                    lineWidth: 2
                    tint: SaylPalette.accent
                    forceIndeterminate: !!row.model.isStalled
                }
            }

            SymbolImage {
                id: mark
                objectName: "downloadedMark"
                visible: !row.model.isDownloading && !!row.model.isDownloaded
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                name: "checkmark.circle.fill"
                size: 20
                color: SaylPalette.accent
                Accessible.ignored: false
                Accessible.role: Accessible.Graphic
                Accessible.name: qsTr("Downloaded")
            }

            AbstractButton {
                id: downloadButton
                objectName: "downloadButton"
                visible: !row.model.isDownloading && !row.model.isDownloaded
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: 22
                implicitHeight: 22
                hoverEnabled: true
                // One download at a time: while another runs, this one cannot start.
                enabled: !row.model.downloadBlocked
                opacity: enabled ? 1 : 0.4
                Accessible.name: qsTr("Download")
                ToolTip.visible: hovered
                ToolTip.text: enabled ? qsTr("Download")
                                      : qsTr("Another model is downloading; wait for it to finish")
                onClicked: row.download()
                contentItem: SymbolImage {
                    name: "arrow.down.circle"
                    size: 20
                    color: SaylPalette.accent
                }
                background: null
            }
        }
    }

    // The context menu holds "Delete Model" only for a downloaded model.
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: if (row.model.isDownloaded) menu.popup()
    }
    Menu {
        id: menu
        objectName: "rowMenu"
        MenuItem {
            objectName: "deleteModel"
            text: qsTr("Delete Model")
            icon.source: Glyphs.glyphImage("trash")
            icon.color: SaylPalette.alert
            palette.windowText: SaylPalette.alert
            onTriggered: row.remove()
        }
    }
}
