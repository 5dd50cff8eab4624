import QtQuick

// The active filters' chips in a row that scrolls sideways when they do not fit.
Flickable {
    id: root
    default property alias chips: row.data

    implicitHeight: row.implicitHeight
    contentWidth: row.implicitWidth
    contentHeight: row.implicitHeight
    flickableDirection: Flickable.HorizontalFlick
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    Row {
        id: row
        spacing: 6
    }
}
