import QtQuick
import QtQuick.Window

// The main window. Its record button, live transcript and history arrive with their views.
Window {
    id: mainWindow
    objectName: "main"
    width: 520
    height: 680
    visible: true
    title: "Sayl"
}
