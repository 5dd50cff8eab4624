import QtQuick
import Qt5Compat.GraphicalEffects
import Sayl.Ui

// A label with a soft light sweeping across it every 1.8 s; plain text under reduced motion.
Item {
    id: root
    property alias text: label.text
    property alias color: label.color
    property alias font: label.font
    property alias pausesInBackground: clock.pausesInBackground

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    Accessible.role: Accessible.StaticText
    Accessible.name: label.text

    Text {
        id: label
        textFormat: Text.PlainText
    }

    OnScreenClock {
        id: clock
        objectName: "shimmerClock"
        host: root
        fps: 30
        held: Accessibility.reduceMotion
    }

    Text {
        id: whiteText
        visible: false
        text: label.text
        font: label.font
        color: "white"
        textFormat: Text.PlainText
    }

    Rectangle {
        id: sweepMask
        visible: false
        width: label.width
        height: label.height
        readonly property real p: ((clock.time % 1.8) / 1.8) * 1.6 - 0.3
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: Math.max(sweepMask.p - 0.22, 0); color: Qt.rgba(1, 1, 1, 0) }
            GradientStop { position: Math.min(Math.max(sweepMask.p, 0), 1); color: Qt.rgba(1, 1, 1, 0.4) }
            GradientStop { position: Math.min(sweepMask.p + 0.22, 1); color: Qt.rgba(1, 1, 1, 0) }
        }
    }

    OpacityMask {
        visible: !Accessibility.reduceMotion
        width: label.width
        height: label.height
        source: whiteText
        maskSource: sweepMask
    }
}
