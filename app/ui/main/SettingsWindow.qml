import QtQuick
import QtQuick.Window

// The settings window: hosts the settings view, which reads the services (the updater's too)
// from this window's context.
Window {
    objectName: "Settings"
    title: "Sayl Settings"
    visible: false
    width: 580
    height: 560

    Loader {
        objectName: "content"
        anchors.fill: parent
        source: contentSource
    }
}
