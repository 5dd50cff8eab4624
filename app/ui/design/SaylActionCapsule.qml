import QtQuick
import Qt5Compat.GraphicalEffects
import Sayl.Ui

// The floating button bar: its buttons in a row on a translucent capsule with a hairline edge.
Item {
    id: root
    default property alias content: row.data

    implicitWidth: row.implicitWidth + 8
    implicitHeight: row.implicitHeight + 8

    DropShadow {
        anchors.fill: capsule
        source: capsule
        radius: 16
        verticalOffset: 6
        color: Qt.rgba(0, 0, 0, 0.18)
    }
    Rectangle {
        id: capsule
        anchors.fill: parent
        radius: height / 2
        color: SaylPalette.dark ? Qt.rgba(0.12, 0.12, 0.16, 0.82) : Qt.rgba(1, 1, 1, 0.82)
        border.width: 0.75
        border.color: SaylPalette.hairline
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 2
    }
}
