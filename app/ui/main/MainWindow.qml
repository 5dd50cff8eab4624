import QtQuick
import QtQuick.Controls

// The main window: hosts the main view and carries the application menu's commands. The view
// reads the services from this window's context.
ApplicationWindow {
    id: mainWindow
    objectName: "main"
    width: 520
    height: 680
    minimumWidth: 460
    minimumHeight: 580
    visible: false
    title: "Sayl"

    menuBar: MenuBar {
        objectName: "menuBar"
        // The bar belongs to the window, outside the view: it takes the view's colours, so that
        // it follows the application's appearance rather than the desktop's.
        palette: content.item ? content.item.palette : mainWindow.palette
        Menu {
            title: "Sayl"
            MenuItem {
                objectName: "aboutItem"
                text: "About Sayl"
                onTriggered: app.showAboutPanel()
            }
            MenuSeparator {}
            MenuItem {
                objectName: "whatsNewItem"
                text: "What's New in Sayl"
                onTriggered: app.openWhatsNew()
            }
            MenuItem {
                objectName: "checkForUpdatesItem"
                text: "Check for Updates…"
                // Where the package manager brings the updates, no check is offered.
                visible: app.checksForUpdates
                height: visible ? implicitHeight : 0
                enabled: app.canCheckForUpdates
                onTriggered: app.checkForUpdates()
            }
        }
    }

    Loader {
        id: content
        objectName: "content"
        anchors.fill: parent
        source: contentSource
    }
}
