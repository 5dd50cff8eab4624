import QtQuick
import QtQuick.Controls.Basic
import Sayl.Ui

// A titled drop-down picker over options {text}. `activated` comes from the user only.
Item {
    id: root
    property alias title: label.title
    property alias symbol: label.symbol
    property var options: []
    property int currentIndex: 0
    // Room kept at the trailing side for a button beside the picker.
    property real trailingInset: 0
    signal activated(int index)

    implicitHeight: Math.max(label.implicitHeight, box.implicitHeight)

    SaylFormRowLabel {
        id: label
        anchors.verticalCenter: parent.verticalCenter
    }
    ComboBox {
        id: box
        objectName: "picker"
        anchors.right: parent.right
        anchors.rightMargin: root.trailingInset
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(260, root.width - label.implicitWidth - root.trailingInset - 12)
        model: root.options
        textRole: "text"
        currentIndex: root.currentIndex
        Accessible.name: root.title
        onActivated: index => root.activated(index)
    }
}
