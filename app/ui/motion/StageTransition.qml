import QtQuick
import Qt5Compat.GraphicalEffects
import Sayl.Ui

// Holds content that enters and leaves a stage. Every kind enters growing into focus (scale
// 0.96 and blur 10 to rest); "focusShift" leaves growing a little further while it blurs away,
// "swell" leaves growing large, brightening and blurring more, "fade" only fades. Reduced motion turns every
// kind into a short cross-fade. A stage changed while the application is in the background, as
// when the user dictates into another one, changes at once: nobody watches it, and every frame of
// the motion, drawn in software on many desktops, holds up the dictation the user does watch.
Item {
    id: root
    property bool active: false
    property string kind: "focusShift"
    property bool moves: Qt.application.state === Qt.ApplicationActive
    default property alias content: bright.data
    property real blur: 0
    property real brightness: 0

    readonly property bool reduced: Accessibility.reduceMotion

    visible: opacity > 0.001
    // Set by the animations alone: a binding would jump ahead of them.
    opacity: 0
    enabled: active
    Component.onCompleted: if (active) opacity = 1

    Item {
        id: holder
        anchors.fill: parent
        layer.enabled: root.blur > 0.2
        layer.effect: FastBlur {
            radius: root.blur * 2
            transparentBorder: true
        }
        Item {
            id: bright
            anchors.fill: parent
            layer.enabled: root.brightness > 0.001
            layer.effect: BrightnessContrast { brightness: root.brightness }
        }
    }

    function settleTo(toScale, toBlur, toOpacity, toBrightness) {
        animation.stop()
        scaleTo.to = toScale
        blurTo.to = toBlur
        opacityTo.to = toOpacity
        brightnessTo.to = toBrightness
        animation.start()
    }

    onActiveChanged: {
        if (!moves) {
            animation.stop()
            holder.scale = 1
            blur = 0
            brightness = 0
            opacity = active ? 1 : 0
        } else if (active) {
            if (!reduced && kind !== "fade") {
                holder.scale = 0.96
                blur = 10
            }
            brightness = 0
            settleTo(1, 0, 1, 0)
        } else if (reduced || kind === "fade") {
            settleTo(holder.scale, 0, 0, 0)
        } else if (kind === "swell") {
            settleTo(1.32, 16, 0, 0.25)
        } else {
            settleTo(1.03, 8, 0, 0)
        }
    }

    ParallelAnimation {
        id: animation
        NumberAnimation {
            id: scaleTo
            target: holder; property: "scale"
            duration: root.reduced ? 200 : Motion.settleDuration
            easing: Motion.settle
        }
        NumberAnimation {
            id: blurTo
            target: root; property: "blur"
            duration: root.reduced ? 200 : Motion.settleDuration
            easing: Motion.settle
        }
        NumberAnimation {
            id: brightnessTo
            target: root; property: "brightness"
            duration: root.reduced ? 200 : Motion.settleDuration
            easing: Motion.settle
        }
        NumberAnimation {
            id: opacityTo
            target: root; property: "opacity"
            duration: root.reduced ? 200 : Motion.settleDuration
            easing.type: root.reduced ? Easing.InOutQuad : Easing.OutCubic
        }
    }
}
