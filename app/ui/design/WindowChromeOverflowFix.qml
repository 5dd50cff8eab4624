import QtQuick
import QtQuick.Window
import Sayl.Ui

// Moves a page's content up by exactly as much as it reaches below the bottom of its window, so
// content pushed down by the window's chrome is not cut off. Recomputed when the page first shows,
// when the content moves or resizes in the window, when it changes windows, and when the window's
// content changes height: a window has no height until it first shows, and measured against that
// everything would overflow. Chrome pushes the content by moving one of its ancestors, which an
// item hears nothing of by itself: every ancestor's moves are watched as well.
ShiftUpLayout {
    id: root

    // The ancestors whose moves are watched now.
    property var watchedAncestors: []

    // The content's bottom in the window's coordinates, drawn where it is now.
    function update() {
        const window = root.Window.window
        if (!window || !window.contentItem) return
        const bottom = root.mapToItem(window.contentItem, 0, root.height).y - root.shift
        root.shift = WindowHelpers.overflowShift(bottom, root.shift, window.contentItem.height)
    }

    function watchAncestors() {
        for (const ancestor of watchedAncestors) ancestor.yChanged.disconnect(root.update)
        const chain = []
        for (let ancestor = root.parent; ancestor; ancestor = ancestor.parent) {
            ancestor.yChanged.connect(root.update)
            chain.push(ancestor)
        }
        watchedAncestors = chain
    }

    onHeightChanged: update()
    onYChanged: update()
    onParentChanged: {
        watchAncestors()
        update()
    }
    Component.onCompleted: {
        watchAncestors()
        update()
    }
    Connections {
        target: root.Window
        function onWindowChanged() {
            root.watchAncestors()
            root.update()
        }
    }
    Connections {
        target: root.Window.window ? root.Window.window.contentItem : null
        function onHeightChanged() { root.update() }
    }
}
