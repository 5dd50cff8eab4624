import QtQuick
import QtQuick.Controls
import "../design"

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

    // The key the application menu's Quit item shows. Quitting is the application's, not this
    // window's: the key answers in every window of the application (the settings, What's New,
    // About, the onboarding), and this window exists from the launch on, hidden or not.
    Shortcut {
        sequence: quitItem.shortcut
        context: Qt.ApplicationShortcut
        onActivated: app.quit()
    }

    // A bar of our own rather than the toolkit's menu bar: that one, when Escape closes its menu
    // under the pointer, goes on believing the menu open, keeps its title lit and takes the next
    // click on it for closing the menu. Here the title is lit only while the pointer rests on it
    // or its menu is open, and a click on it opens the menu, or closes it when open.
    menuBar: Control {
        id: menuBar
        objectName: "menuBar"
        // The bar belongs to the window, outside the view: it takes the view's colours, so that
        // it follows the application's appearance rather than the desktop's.
        palette: content.item ? content.item.palette : mainWindow.palette
        Accessible.role: Accessible.MenuBar

        contentItem: Row {
            MenuBarItem {
                id: applicationMenuTitle
                text: "Sayl"
                highlighted: hovered || applicationMenu.visible
                onClicked: applicationMenu.visible ? applicationMenu.close()
                                                   : applicationMenu.popup(0, height)

                Menu {
                    id: applicationMenu
                    // A press on the title is left to its click, which closes the menu.
                    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
                    SaylMenuItem {
                        objectName: "aboutItem"
                        text: "About Sayl"
                        onTriggered: app.showAboutPanel()
                    }
                    MenuSeparator {}
                    SaylMenuItem {
                        objectName: "whatsNewItem"
                        text: "What's New in Sayl"
                        onTriggered: app.openWhatsNew()
                    }
                    SaylMenuItem {
                        objectName: "checkForUpdatesItem"
                        text: "Check for Updates…"
                        // Where the package manager brings the updates, no check is offered.
                        visible: app.checksForUpdates
                        height: visible ? implicitHeight : 0
                        enabled: app.canCheckForUpdates
                        onTriggered: app.checkForUpdates()
                    }
                    // The commands every desktop application's first menu holds: without a
                    // status area they are the only way to the settings and out of the
                    // application once the window is closed.
                    MenuSeparator {}
                    SaylMenuItem {
                        objectName: "settingsItem"
                        text: qsTr("Settings…")
                        // The main view answers the key, on every one of its pages.
                        shortcut: "Ctrl+,"
                        onTriggered: app.openSettings()
                    }
                    MenuSeparator {}
                    SaylMenuItem {
                        id: quitItem
                        objectName: "quitItem"
                        text: qsTr("Quit Sayl")
                        shortcut: "Ctrl+Q"
                        onTriggered: app.quit()
                    }
                }
            }
        }

        background: Rectangle {
            implicitHeight: 20
            color: menuBar.palette.window
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: menuBar.palette.mid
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
