import QtQuick
import QtQuick.Window
import Sayl.Ui

// The ambient clock of an item. One that pauses in the background stops while the application is
// not the active one, or the item's window is hidden or minimised, or the item itself is not
// shown: X11 reports no occlusion, so exposure is what there is to go by.
AmbientClock {
    id: clock
    property Item host

    windowVisible: host !== null && host.visible && host.Window.window !== null
                   && host.Window.visibility !== Window.Hidden
                   && host.Window.visibility !== Window.Minimized
    windowActive: Qt.application.state === Qt.ApplicationActive
}
