import QtQuick
import Qt5Compat.GraphicalEffects

// A halo around a VisualizerStage: a shape of the stage, half a point smaller, filled with the
// style's tint and casting a shadow of `color`. Placed behind the stage, only the shadow shows
// around its edge. Draws nothing without a stage.
Item {
    id: glow
    property Item stage
    property color tint
    property color color
    property real radius: 16

    readonly property rect stageRect: stage && parent
                                      ? stage.mapToItem(parent, 0, 0, stage.width, stage.height)
                                      : Qt.rect(0, 0, 0, 0)
    visible: stage !== null
    x: stageRect.x + 0.5
    y: stageRect.y + 0.5
    width: Math.max(stageRect.width - 1, 0)
    height: Math.max(stageRect.height - 1, 0)

    Rectangle {
        id: shape
        objectName: "glowShape"
        anchors.fill: parent
        radius: Math.max((glow.stage ? glow.stage.cornerRadius : 0) - 0.5, 0)
        color: glow.tint
    }
    DropShadow {
        anchors.fill: shape
        source: shape
        radius: glow.radius
        samples: 2 * Math.ceil(glow.radius) + 1
        color: glow.color
        horizontalOffset: 0
        verticalOffset: 0
        transparentBorder: true
    }
}
