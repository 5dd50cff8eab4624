import QtQuick
import Qt5Compat.GraphicalEffects

// The dark rounded panel a level display sits in: a deep gradient, a soft sheen along the top and
// a hairline that fades downwards. Put a StageGlow behind it for a coloured halo.
Item {
    id: stage
    property real cornerRadius: 24
    default property alias content: inner.data
    readonly property real sheenHeight: Math.min(cornerRadius, 18)

    Item {
        id: clipped
        anchors.fill: parent
        layer.enabled: true
        layer.effect: OpacityMask {
            maskSource: Rectangle {
                width: clipped.width
                height: clipped.height
                radius: stage.cornerRadius
            }
        }

        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: "#1A1C30" }
                GradientStop { position: 1; color: "#0B0C14" }
            }
        }
        Item {
            id: inner
            anchors.fill: parent
        }
        Rectangle {
            objectName: "sheen"
            width: parent.width
            height: stage.sheenHeight
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.07) }
                GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0) }
            }
        }
    }

    // The hairline: a fading gradient seen through a ring the shape of the stage.
    Rectangle {
        id: edgeGradient
        anchors.fill: parent
        visible: false
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.22) }
            GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0.05) }
        }
    }
    Rectangle {
        id: edgeRing
        anchors.fill: parent
        visible: false
        color: "transparent"
        radius: stage.cornerRadius
        border.width: 0.6
        border.color: "white"
    }
    OpacityMask {
        anchors.fill: parent
        source: edgeGradient
        maskSource: edgeRing
    }
}
