import QtQuick
import Sayl.Ui
import "../motion"

// The orb in writing mode above three writing lines: shown while a transcript is being produced.
Column {
    id: root
    property real diameter: 84
    property alias pausesInBackground: lines.pausesInBackground

    spacing: 0.32 * diameter
    Accessible.ignored: true

    Item {
        width: 1.75 * root.diameter
        height: 1.3 * root.diameter
        anchors.horizontalCenter: parent.horizontalCenter
        SaylOrb {
            anchors.centerIn: parent
            writing: true
            diameter: root.diameter
            respondsToTouch: false
            ownsClick: true
            showsRipples: true
        }
    }

    WritingLinesIndicator {
        id: lines
        anchors.horizontalCenter: parent.horizontalCenter
        lineWidth: 1.9 * root.diameter
        tint: SaylPalette.glowIndigo
        lineHeight: 4
        spacing: 9
        widths: [1.0, 0.84, 0.58]
    }
}
