import QtQuick
import QtQuick.Controls.Basic
import Sayl.Ui
import "../../design"

// One snippet: its checkbox, trigger, the expansion on one line, and edit and delete buttons.
Item {
    id: root
    property var snippet: ({})
    property bool isHovering: hover.hovered
    signal toggleRequested()
    signal editRequested()
    signal deleteRequested()

    implicitHeight: row.implicitHeight + 4
    opacity: root.snippet.isEnabled ? 1 : 0.55

    HoverHandler {
        id: hover
    }

    Row {
        id: row
        y: 2
        width: parent.width
        spacing: 10

        SaylCheckBox {
            id: enabledBox
            objectName: "snippetEnabled"
            anchors.verticalCenter: parent.verticalCenter
            checked: !!root.snippet.isEnabled
            Accessible.name: qsTr("Enabled")
            ToolTip.visible: hovered
            ToolTip.text: root.snippet.isEnabled ? qsTr("Enabled") : qsTr("Disabled")
            onToggled: {
                checked = Qt.binding(() => !!root.snippet.isEnabled)
                root.toggleRequested()
            }
        }
        Text {
            id: trigger
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, row.width / 3)
            text: root.snippet.trigger || ""
            textFormat: Text.PlainText
            maximumLineCount: 1
            elide: Text.ElideRight
            font.pixelSize: 13
            color: SaylPalette.ink
        }
        SymbolImage {
            id: arrow
            anchors.verticalCenter: parent.verticalCenter
            name: "arrow.right"
            size: 11
            color: SaylPalette.accent
        }
        Text {
            objectName: "snippetPreview"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, row.width - enabledBox.width - trigger.width - arrow.width
                            - edit.width - trash.width - 5 * row.spacing)
            text: root.snippet.preview || ""
            textFormat: Text.PlainText
            maximumLineCount: 1
            elide: Text.ElideRight
            font.pixelSize: 13
            color: SaylPalette.inkSecondary
        }
        SaylToolButton {
            id: edit
            objectName: "editSnippet"
            anchors.verticalCenter: parent.verticalCenter
            flat: true
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Edit snippet")
            Accessible.name: qsTr("Edit snippet")
            onClicked: root.editRequested()
            contentItem: SymbolImage {
                name: "pencil"
                size: 11
                color: SaylPalette.inkSecondary
            }
        }
        SaylToolButton {
            id: trash
            objectName: "deleteSnippet"
            anchors.verticalCenter: parent.verticalCenter
            flat: true
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Delete snippet")
            Accessible.name: qsTr("Delete snippet")
            onClicked: root.deleteRequested()
            contentItem: SymbolImage {
                name: "trash"
                size: 11
                color: root.isHovering ? SaylPalette.alert : SaylPalette.inkSecondary
            }
        }
    }
}
