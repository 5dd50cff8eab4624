import QtQuick
import QtQuick.Controls.Basic
import Sayl.Ui
import "../../design"

// One cleanup pattern: its text, "Disabled" under a built-in one that is off, and its switch;
// a pattern of the user's own also shows its "Delete" button. The switch asks for the change; the
// stored rule decides what it shows.
Item {
    id: root
    property var rule: ({})
    property bool deletable: false
    signal toggleRequested()
    signal deleteRequested()

    implicitHeight: Math.max(texts.implicitHeight, toggle.implicitHeight)

    HoverHandler {
        id: hover
    }

    Column {
        id: texts
        anchors.left: parent.left
        anchors.right: root.deletable ? trash.left : toggle.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            width: parent.width
            text: root.rule.text || ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 13
            color: SaylPalette.ink
        }
        Text {
            objectName: "patternCaption"
            visible: (root.rule.caption || "").length > 0
            text: root.rule.caption || ""
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: SaylPalette.inkSecondary
        }
    }
    SaylToolButton {
        id: trash
        objectName: "deletePattern"
        visible: root.deletable
        anchors.right: toggle.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        flat: true
        ToolTip.visible: hovered
        ToolTip.text: qsTr("Delete")
        Accessible.name: qsTr("Delete")
        onClicked: root.deleteRequested()
        contentItem: SymbolImage {
            name: "trash"
            size: 11
            color: hover.hovered ? SaylPalette.alert : SaylPalette.inkSecondary
        }
    }
    SaylSwitch {
        id: toggle
        objectName: "patternSwitch"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        checked: !!root.rule.isEnabled
        Accessible.name: qsTr("Enabled")
        onToggled: {
            checked = Qt.binding(() => !!root.rule.isEnabled)
            root.toggleRequested()
        }
    }
}
