import QtQuick
import QtQuick.Controls.Basic
import Sayl.Ui

// A titled switch, the title leading and the switch at the row's trailing edge, as on every
// settings page. `toggled` comes from the user only, never when the row is first drawn.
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
        // Dimmed with its switch while the row cannot be changed.
        opacity: root.enabled ? 1 : 0.45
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
