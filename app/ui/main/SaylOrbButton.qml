import QtQuick
import Qt5Compat.GraphicalEffects
import Sayl.Ui
import "../design"

// The record control: the orb as a button. A click inside its circle or Return sends a ripple
// through the orb and runs the action; disabled, it greys out and still takes Return, so the key
// does not fall through to anything else.
FocusScope {
    id: control
    property real diameter: 128
    property bool isDisabled: false
    property string label
    property string hint
    signal activated()

    property real pulseAt: NaN
    readonly property bool hovering: pointer.containsMouse && pointer.insideCircle && !isDisabled

    width: diameter + 12
    height: diameter + 12
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.description: hint
    Accessible.onPressAction: press()

    function press() {
        if (isDisabled) return
        pulseAt = orb.clockNow
        activated()
    }

    FocusRing {
        shown: control.activeFocus
    }

    // Wide enough for the halo and the rings, which reach beyond the control: an effect's layer
    // clips to its item.
    Item {
        id: dimmed
        anchors.fill: parent
        anchors.margins: -0.375 * control.diameter
        // Faded out by its owner (while the application starts), the orb is not drawn and its
        // clock stops.
        visible: control.opacity > 0
        opacity: control.isDisabled ? 0.5 : 1
        property real desaturation: control.isDisabled ? 0.75 : 0
        // Greyed while a dictation into another application is processed: at once, unwatched.
        readonly property bool moves: Qt.application.state === Qt.ApplicationActive
        Behavior on opacity {
            enabled: dimmed.moves
            NumberAnimation { duration: Motion.settleDuration; easing: Motion.settle }
        }
        Behavior on desaturation {
            enabled: dimmed.moves
            NumberAnimation { duration: Motion.settleDuration; easing: Motion.settle }
        }
        layer.enabled: desaturation > 0.001
        layer.effect: Desaturate { desaturation: dimmed.desaturation }

        OrbPressFace {
            anchors.fill: parent
            pressed: pointer.pressed && pointer.insideCircle
            hovering: control.hovering
            SaylOrb {
                id: orb
                anchors.centerIn: parent
                diameter: control.diameter
                respondsToTouch: !control.isDisabled
                pulseAt: control.pulseAt
                ownsClick: false
                showsRipples: !control.isDisabled
            }
        }
    }

    MouseArea {
        id: pointer
        property bool insideCircle: false
        objectName: "orbButtonPointer"
        anchors.fill: parent
        enabled: !control.isDisabled
        hoverEnabled: true
        cursorShape: control.isDisabled ? Qt.ArrowCursor : Qt.PointingHandCursor
        function inCircle(x, y) {
            return Math.hypot(x - width / 2, y - height / 2) <= control.diameter / 2
        }
        onPositionChanged: (mouse) => { insideCircle = inCircle(mouse.x, mouse.y) }
        onExited: insideCircle = false
        // The corners of the square bounds are not the button.
        onPressed: (mouse) => {
            insideCircle = inCircle(mouse.x, mouse.y)
            mouse.accepted = insideCircle
        }
        onClicked: (mouse) => {
            if (inCircle(mouse.x, mouse.y)) control.press()
        }
    }

    Keys.onReturnPressed: (event) => {
        event.accepted = true
        control.press()
    }
    Keys.onEnterPressed: (event) => {
        event.accepted = true
        control.press()
    }
}
