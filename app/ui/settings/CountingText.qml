import QtQuick
import Sayl.Ui

// A caption whose number counts: when one whole number gives way to another ("45%" to "46%"),
// the old text rolls up and out while the new one rolls in from below. Any other change shows at
// once, and so does every change under reduced motion. A text wider than `maximumWidth` (when
// set) wraps onto more lines, each aligned to the trailing edge.
Item {
    id: root
    property string text
    property real maximumWidth: 0
    property alias font: current.font
    property alias color: current.color
    readonly property bool rolling: roll.running
    readonly property alias shownText: current.text
    readonly property alias leavingText: leaving.text

    implicitWidth: Math.max(current.width, rolling ? leaving.width : 0)
    implicitHeight: current.height
    clip: rolling
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    function isNumber(value) {
        return /^\d+%?$/.test(value)
    }

    onTextChanged: {
        const counts = !Accessibility.reduceMotion && isNumber(current.text) && isNumber(text)
        roll.complete()
        leaving.text = current.text
        current.text = text
        if (counts)
            roll.restart()
    }
    Component.onCompleted: current.text = text

    component Line: Text {
        width: root.maximumWidth > 0 ? Math.min(implicitWidth, root.maximumWidth) : implicitWidth
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignRight
        textFormat: Text.PlainText
    }
    Line {
        id: leaving
        objectName: "leavingText"
        visible: root.rolling
        font: current.font
        color: current.color
    }
    Line {
        id: current
        objectName: "shownText"
    }

    ParallelAnimation {
        id: roll
        // The spring's curve ends a hair away from 1: the new text comes to rest exactly.
        onRunningChanged: {
            if (!running) {
                current.y = 0
                current.opacity = 1
            }
        }
        NumberAnimation {
            target: leaving; property: "y"; from: 0; to: -root.height
            duration: Motion.settleDuration; easing: Motion.settle
        }
        NumberAnimation {
            target: leaving; property: "opacity"; from: 1; to: 0
            duration: Motion.settleDuration; easing: Motion.settle
        }
        NumberAnimation {
            target: current; property: "y"; from: root.height; to: 0
            duration: Motion.settleDuration; easing: Motion.settle
        }
        NumberAnimation {
            target: current; property: "opacity"; from: 0; to: 1
            duration: Motion.settleDuration; easing: Motion.settle
        }
    }
}
