import QtQuick
import QtQuick.Window

// The What's New window: as large as its changelog view, which sets the window's size.
Window {
    objectName: "whatsnew"
    title: "What's New in Sayl"
    visible: false
    width: content.item ? content.item.implicitWidth : 480
    height: content.item ? content.item.implicitHeight : 360
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height

    Loader {
        id: content
        objectName: "content"
        anchors.fill: parent
        source: contentSource
    }
}
