import QtQuick
import QtQuick.Controls.Basic
import Sayl.Ui
import "../../design"

// One word remapping edited in place: every tick and keystroke is written through at once.
Item {
    id: root
    // The stored remapping, or the one the row was built with once it is gone.
    property var remapping: ({})
    property bool isHovering: hover.hovered
    signal edited(bool isEnabled, string match, string replacement)
    signal deleteRequested()

    implicitHeight: row.implicitHeight + 4
    opacity: root.remapping.isEnabled ? 1 : 0.55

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
            objectName: "remappingEnabled"
            anchors.verticalCenter: parent.verticalCenter
            checked: !!root.remapping.isEnabled
            Accessible.name: qsTr("Enabled")
            ToolTip.visible: hovered
            ToolTip.text: root.remapping.isEnabled ? qsTr("Enabled") : qsTr("Disabled")
            onToggled: root.edited(checked, matchField.text, replacementField.text)
        }
        SaylTextField {
            id: matchField
            objectName: "remappingMatch"
            anchors.verticalCenter: parent.verticalCenter
            width: (row.width - enabledBox.width - arrow.width - trash.width - 4 * row.spacing) / 2
            placeholderText: qsTr("Word or phrase")
            text: root.remapping.match || ""
            onTextEdited: root.edited(enabledBox.checked, text, replacementField.text)
        }
        SymbolImage {
            id: arrow
            anchors.verticalCenter: parent.verticalCenter
            name: "arrow.right"
            size: 11
            color: SaylPalette.accent
        }
        SaylTextField {
            id: replacementField
            objectName: "remappingReplacement"
            anchors.verticalCenter: parent.verticalCenter
            width: matchField.width
            placeholderText: qsTr("Replacement")
            text: root.remapping.replacement || ""
            onTextEdited: root.edited(enabledBox.checked, matchField.text, text)
        }
        SaylToolButton {
            id: trash
            objectName: "deleteRemapping"
            anchors.verticalCenter: parent.verticalCenter
            flat: true
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Delete remapping")
            Accessible.name: qsTr("Delete remapping")
            onClicked: root.deleteRequested()
            contentItem: SymbolImage {
                name: "trash"
                size: 11
                color: root.isHovering ? SaylPalette.alert : SaylPalette.inkSecondary
            }
        }
    }
}
