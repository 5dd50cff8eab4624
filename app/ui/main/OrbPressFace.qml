import QtQuick
import Qt5Compat.GraphicalEffects
import Sayl.Ui

// How the round controls answer the pointer: pressed they shrink with the quick spring and come
// back with the settling one, hovered they lift and brighten; reduced motion dims instead.
Item {
    id: root
    property bool pressed: false
    property bool hovering: false
    default property alias content: face.data

    readonly property bool reduced: Accessibility.reduceMotion
    readonly property real brightness: pressed ? -0.04 : hovering ? 0.05 : 0

    Item {
        id: face
        anchors.fill: parent
        scale: root.reduced ? 1 : root.pressed ? 0.95 : root.hovering ? 1.035 : 1
        opacity: root.pressed && root.reduced ? 0.8 : 1
        Behavior on scale {
            NumberAnimation {
                duration: root.pressed ? Motion.pressDuration : Motion.settleDuration
                easing: root.pressed ? Motion.press : Motion.settle
            }
        }
        layer.enabled: root.brightness !== 0
        layer.effect: BrightnessContrast { brightness: root.brightness }
    }
}
