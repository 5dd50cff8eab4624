import QtQuick
import QtQuick.Window

// The What's New window: as large as its changelog view, which sets the window's size, or as tall
// as the screen allows.
Window {
    objectName: "whatsnew"
    title: "What's New in Sayl"
    visible: false
    width: content.item ? content.item.implicitWidth : 480
    height: content.item ? content.item.implicitHeight : 360
    minimumWidth: width
    maximumWidth: width
    // Shorter on a small screen, where the changelog scrolls.
    minimumHeight: Math.min(height, 360)
    maximumHeight: height

    Loader {
        id: content
        objectName: "content"
        anchors.fill: parent
        source: contentSource
    }
}
