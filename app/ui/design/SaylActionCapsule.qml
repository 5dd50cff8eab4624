import QtQuick
import Qt5Compat.GraphicalEffects
import Sayl.Ui

// The floating button bar: its buttons in a row on a capsule of the regular material, blurring
// the `beneath` items it floats over, with a hairline edge and a soft shadow.
Item {
    id: root
    default property alias content: row.data
    property alias beneath: material.beneath

    implicitWidth: row.implicitWidth + 8
    implicitHeight: row.implicitHeight + 8

    DropShadow {
        anchors.fill: shape
        source: shape
        radius: 16
        verticalOffset: 6
        color: Qt.rgba(0, 0, 0, 0.18)
    }
    // The shadow's shape, which the shadow draws over itself: the material covers it.
    Rectangle {
        id: shape
        anchors.fill: parent
        visible: false
        radius: height / 2
        color: material.flatColor
    }
    RegularMaterial {
        id: material
        objectName: "capsuleMaterial"
        anchors.fill: parent
        radius: height / 2
    }
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: "transparent"
        border.width: 0.75
        border.color: SaylPalette.hairline
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 2
    }
}
