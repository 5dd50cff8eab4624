import QtQuick

// Draws its one child `shift` points higher than its own place; its own size is the child's.
Item {
    id: root
    property real shift: 0
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        width: root.width
        height: root.height
        y: -root.shift
    }
}
