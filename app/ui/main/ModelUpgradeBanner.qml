import QtQuick
import QtQuick.Controls.Basic
import Sayl.Ui
import "../design"

// Offers the newer successor of the selected model, or shows its download while it is applied,
// on the regular material over the `beneath` items it lies on.
Item {
    id: root
    property string subtitle
    property bool isUpdating: false
    property real updateProgress: 0
    property alias beneath: material.beneath
    signal update()
    signal dismiss()

    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 24

    RegularMaterial {
        id: material
        objectName: "bannerMaterial"
        anchors.fill: parent
        radius: 14
    }
    Rectangle {
        anchors.fill: parent
        radius: 14
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(SaylPalette.accent.r, SaylPalette.accent.g, SaylPalette.accent.b,
                              0.25)
    }

    Row {
        id: row
        x: 12
        y: 12
        width: root.width - 24
        spacing: 12

        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: "sayl.sparkles"
            size: 20
            color: SaylPalette.accent
        }
        Column {
            id: texts
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - 20 - 12 * 2 - actions.width - 8
            spacing: 2
            Text {
                text: qsTr("Model update available")
                textFormat: Text.PlainText
                font.weight: Font.DemiBold
                color: SaylPalette.ink
            }
            Text {
                objectName: "upgradeSubtitle"
                width: parent.width
                text: root.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Math.round(Qt.application.font.pixelSize * 0.92)
                color: SaylPalette.inkSecondary
            }
        }
        Row {
            id: actions
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            DownloadProgressRing {
                visible: root.isUpdating
                anchors.verticalCenter: parent.verticalCenter
                progress: Math.max(root.updateProgress, 0.02)
                size: 18
            }
            SaylDefaultButton {
                objectName: "upgradeButton"
                visible: !root.isUpdating
                text: qsTr("Update")
                font.weight: Font.DemiBold
                onClicked: root.update()
            }
            SaylToolButton {
                objectName: "dismissUpgradeButton"
                visible: !root.isUpdating
                anchors.verticalCenter: parent.verticalCenter
                Accessible.name: qsTr("Dismiss")
                contentItem: SymbolImage { name: "xmark"; size: 10; color: SaylPalette.inkSecondary }
                onClicked: root.dismiss()
                ToolTipArea { text: qsTr("Dismiss") }
            }
        }
    }
}
