import QtQuick
import QtQuick.Window
import Sayl.Ui

// The ambient clock of an item that animates whatever application is active: it ticks only
// while the item is drawn, that is while the item and its window show (not hidden, not
// minimised). Content kept alive but not shown, such as a stage faded out, ticks nothing. One that
// pauses in the background also stops while the application is not the active one.
AmbientClock {
    id: clock
    property Item host
    windowActive: Qt.application.state === Qt.ApplicationActive
    // The owner's own pause, on top of the item's visibility.
    property bool held: false

    readonly property bool drawn: host !== null && host.visible && host.Window.window !== null
                                  && host.Window.visibility !== Window.Hidden
                                  && host.Window.visibility !== Window.Minimized
    paused: held || !drawn
}
