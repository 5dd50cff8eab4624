import QtQuick
import QtQuick.Window
import Sayl.Ui

// Moves a page's content up by exactly as much as it reaches below the bottom of its window, so
// content pushed down by the window's chrome is not cut off. Recomputed when the page first shows,
// when the content moves or resizes in the window, and when it changes windows.
ShiftUpLayout {
    id: root

    // The content's bottom in the window's coordinates, drawn where it is now.
    function update() {
        const window = root.Window.window
        if (!window || !window.contentItem) return
        const bottom = root.mapToItem(window.contentItem, 0, root.height).y - root.shift
        root.shift = WindowHelpers.overflowShift(bottom, root.shift, window.contentItem.height)
    }

    onHeightChanged: update()
    onYChanged: update()
    Component.onCompleted: update()
    Connections {
        target: root.Window
        function onWindowChanged() { root.update() }
    }
}
