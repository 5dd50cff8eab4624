import QtQuick
import QtQuick.Window
import Sayl.Ui

// The ambient clock of an item, paused while the item's window is hidden or minimised or the item
// itself is not shown: X11 reports no occlusion, so exposure is what there is to go by.
AmbientClock {
    id: clock
    property Item host

    windowVisible: host !== null && host.visible && host.Window.window !== null
                   && host.Window.visibility !== Window.Hidden
                   && host.Window.visibility !== Window.Minimized
    windowActive: host !== null && host.Window.active
}
