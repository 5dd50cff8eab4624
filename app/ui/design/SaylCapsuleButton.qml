import QtQuick
import QtQuick.Controls.Basic
import Sayl.Ui

// A button of the floating action bar: the primary one filled with the accent, the others clear
// until hovered or pressed. Presses shrink it a little (dim only, under reduced motion).
Button {
    id: control
    property bool primary: false
    // A glyph name shown before the title; none when empty.
    property string glyph
    // The title in the alert colour, for a control reporting a failure.
    property bool alert: false

    leftPadding: 14
    rightPadding: 14
    topPadding: 8
    bottomPadding: 8
    hoverEnabled: true
    opacity: enabled ? 1 : 0.45
    scale: control.down && !Accessibility.reduceMotion ? 0.96 : 1
    Behavior on scale { NumberAnimation { duration: Motion.pressDuration; easing: Motion.press } }

    contentItem: Row {
        spacing: 6
        SymbolImage {
            visible: control.glyph.length > 0
            anchors.verticalCenter: parent.verticalCenter
            name: control.glyph
            size: 12
            color: title.color
        }
        Text {
            id: title
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.Medium
            color: control.alert ? SaylPalette.alert : control.primary ? "white" : SaylPalette.ink
        }
    }

    // Only the capsule takes presses: a click beside a rounded end belongs to what lies under it.
    containmentMask: QtObject {
        function contains(point: point): bool {
            const radius = control.height / 2
            const x = Math.max(radius, Math.min(control.width - radius, point.x))
            const dx = point.x - x
            const dy = point.y - radius
            return point.y >= 0 && point.y <= control.height && dx * dx + dy * dy <= radius * radius
        }
    }

    background: Rectangle {
        radius: height / 2
        color: control.primary
               ? Qt.rgba(SaylPalette.accent.r, SaylPalette.accent.g, SaylPalette.accent.b,
                         control.down ? 0.8 : control.hovered ? 0.92 : 1)
               : Qt.rgba(SaylPalette.ink.r, SaylPalette.ink.g, SaylPalette.ink.b,
                         control.down ? 0.14 : control.hovered ? 0.08 : 0)
        Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutQuad } }
    }
}
