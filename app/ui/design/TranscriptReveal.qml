import QtQuick
import Qt5Compat.GraphicalEffects
import Sayl.Ui

// Plays the reveal of a transcript once, when it comes on screen: a downward wipe, a fade and a
// small rise; under reduced motion a plain fade. Inactive, it shows its content as it is.
Item {
    id: root
    default property alias content: holder.data
    property bool active: true
    property bool shown: !active

    readonly property bool reduced: Accessibility.reduceMotion
    readonly property real h: Math.max(holder.childrenRect.height, 1)

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        width: root.width
        height: root.h
        y: root.shown || root.reduced ? 0 : 6
        opacity: root.shown ? 1 : 0
        Behavior on y { NumberAnimation { duration: 900; easing.type: Easing.OutCubic } }
        Behavior on opacity { NumberAnimation { duration: root.reduced ? 250 : 900; easing.type: Easing.OutCubic } }
        layer.enabled: wiping.running
        layer.effect: OpacityMask { maskSource: mask }
    }

    Item {
        id: mask
        width: root.width
        height: root.h
        visible: false
        layer.enabled: true
        Rectangle {
            width: parent.width
            height: 2.4 * root.h
            y: root.shown || root.reduced ? 0 : -1.2 * root.h
            gradient: Gradient {
                GradientStop { position: 0; color: "black" }
                GradientStop { position: 0.5; color: "black" }
                GradientStop { position: 0.6; color: "transparent" }
                GradientStop { position: 1; color: "transparent" }
            }
            Behavior on y { NumberAnimation { duration: 900; easing.type: Easing.OutCubic } }
        }
    }

    // The mask costs a layer; it is kept only while the wipe runs.
    Timer {
        id: wiping
        interval: 950
    }

    Component.onCompleted: {
        if (!active) return
        if (!reduced) wiping.start()
        shown = true
    }
}
