import QtQuick
import Qt5Compat.GraphicalEffects
import Sayl.Ui

// A glyph by the glyph rule (ours for "sayl." names, else the system symbol's icon), tinted.
Item {
    id: root
    property string name
    property real size: 16
    property color color: SaylPalette.ink

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Image {
        id: picture
        width: root.size
        height: root.size
        anchors.centerIn: parent
        source: root.name.length > 0 ? Glyphs.glyphImage(root.name) : ""
        sourceSize: Qt.size(root.size * 2, root.size * 2)
        visible: false
    }
    ColorOverlay {
        anchors.fill: picture
        source: picture
        color: root.color
    }
}
