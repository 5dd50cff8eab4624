import QtQuick
import QtQuick.Controls.Basic
import Sayl.Ui

// A titled switch. `toggled` comes from the user only, never when the row is first drawn.
Item {
    id: root
    property alias title: label.title
    property alias symbol: label.symbol
    property bool checked
    signal toggled(bool checked)

    implicitHeight: Math.max(label.implicitHeight, toggle.implicitHeight)

    SaylFormRowLabel {
        id: label
        anchors.verticalCenter: parent.verticalCenter
    }
    SaylSwitch {
        id: toggle
        objectName: "toggle"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        checked: root.checked
        // The switch is the row's one control for assistive technologies, named by its title.
        Accessible.name: root.title
        onToggled: root.toggled(checked)
    }
}
