import QtQuick
import Qt5Compat.GraphicalEffects
import Sayl.Ui

// The stop control of the recording stage: a dark glass disc with a glowing red square.
FocusScope {
    id: control
    property real size: 56
    signal activated()

    width: size + 12
    height: size + 12
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: qsTr("Stop recording")
    Accessible.description: qsTr("Stops and transcribes the recording")
    Accessible.onPressAction: activated()

    FocusRing {
        shown: control.activeFocus
    }

    OrbPressFace {
        anchors.fill: parent
        pressed: pointer.pressed
        hovering: pointer.containsMouse

        DropShadow {
            anchors.fill: disc
            source: disc
            radius: 8
            verticalOffset: 3
            color: Qt.rgba(0, 0, 0, 0.35)
        }
        Rectangle {
            id: disc
            width: control.size
            height: control.size
            radius: width / 2
            anchors.centerIn: parent
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(0x2A / 255, 0x2C / 255, 0x52 / 255, 0.9) }
                GradientStop { position: 1; color: Qt.rgba(0x0E / 255, 0x0F / 255, 0x1C / 255, 0.9) }
            }
            border.width: 1.25
            border.color: Qt.rgba(1, 1, 1, 0.6)
        }
        Glow {
            anchors.fill: mark
            source: mark
            radius: 6
            color: Qt.rgba(0xF0 / 255, 0x44 / 255, 0x3F / 255, 0.55)
        }
        Rectangle {
            id: mark
            width: 0.34 * control.size
            height: width
            radius: 0.09 * control.size
            anchors.centerIn: parent
            gradient: Gradient {
                GradientStop { position: 0; color: "#FF8A80" }
                GradientStop { position: 1; color: "#F0443F" }
            }
        }
    }

    MouseArea {
        id: pointer
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onPressed: (mouse) => {
            mouse.accepted = Math.hypot(mouse.x - width / 2, mouse.y - height / 2) <= control.size / 2
        }
        onClicked: control.activated()
    }

    Keys.onReturnPressed: (event) => {
        event.accepted = true
        control.activated()
    }
    Keys.onEnterPressed: (event) => {
        event.accepted = true
        control.activated()
    }
}
