import QtQuick

// The indicator's glass under a rounded shape: the ultra-thin material with a black tint over
// it. The window cannot read the pixels of the windows behind it; where the compositor offers to
// blur them, the window asks it to under this shape, and the blur shows through a faint neutral
// veil, which elsewhere alone lifts the tint off whatever shows through. Without a compositor the
// window cannot be see-through at all, and the backing is a near-opaque black instead.
Item {
    id: backing
    property real radius: height / 2
    property bool compositing: true

    Rectangle {
        objectName: "glassMaterial"
        anchors.fill: parent
        radius: backing.radius
        visible: backing.compositing
        color: Qt.rgba(0.24, 0.24, 0.27, 0.32)
    }
    Rectangle {
        objectName: "glassTint"
        anchors.fill: parent
        radius: backing.radius
        color: Qt.rgba(0, 0, 0, backing.compositing ? 0.5 : 0.85)
    }
}
