import QtQuick
import Sayl.Ui

// The regular material under a rounded shape: a blurred copy of what lies beneath it in the window,
// with the palette's tint over it. `beneath` names the items it lies over, bottom first, the first
// an opaque one (the window's backdrop); none of them may hold the material itself. Without them,
// and under the software renderer, which runs no shaders, the shape is filled flat with the tint
// made nearly opaque.
//
// The copy is redrawn only when something beneath changes: a window at rest costs nothing. It is
// drawn at a quarter of the size, which the blur hides, and held only while the material shows.
Item {
    id: root
    property list<Item> beneath
    property real radius: 0

    readonly property color tint: SaylPalette.dark ? Qt.rgba(0.12, 0.12, 0.16, 0.62)
                                                   : Qt.rgba(1, 1, 1, 0.6)
    // The fill where nothing is blurred.
    readonly property color flatColor: Qt.rgba(tint.r, tint.g, tint.b, 0.82)
    readonly property bool blurs: beneath.length > 0 && GraphicsInfo.api !== GraphicsInfo.Software
    // The size of the copy's texels, and how far beyond the shape the blur reaches: the nine
    // texels each side that the shader reads.
    readonly property real reach: 36
    readonly property int downscale: 4

    Rectangle {
        objectName: "flatMaterial"
        anchors.fill: parent
        visible: !blurred.active
        radius: root.radius
        color: root.flatColor
    }

    Loader {
        id: blurred
        anchors.fill: parent
        active: root.blurs && root.visible && root.width > 0 && root.height > 0
        sourceComponent: Item {
            id: layers
            objectName: "blurredMaterial"
            readonly property size copySize: Qt.size(Math.ceil(stack.width / root.downscale),
                                                     Math.ceil(stack.height / root.downscale))

            // Reads the geometry of `item` and of each of its ancestors, so that the binding
            // calling this follows every move of them: mapToItem alone tells no binding.
            function follow(item) {
                let sum = 0
                for (let above = item; above; above = above.parent)
                    sum += above.x + above.y + above.width + above.height + above.scale
                return sum
            }

            // The part of `item` under the shape and its reach, in the item's coordinates.
            function regionIn(item) {
                follow(root)
                follow(item)
                const from = root.mapToItem(item, -root.reach, -root.reach)
                const to = root.mapToItem(item, root.width + root.reach, root.height + root.reach)
                return Qt.rect(from.x, from.y, to.x - from.x, to.y - from.y)
            }

            Item {
                id: stack
                x: -root.reach
                y: -root.reach
                width: root.width + 2 * root.reach
                height: root.height + 2 * root.reach
                visible: false
                layer.enabled: true
                layer.textureSize: layers.copySize

                Repeater {
                    model: root.beneath
                    delegate: ShaderEffectSource {
                        required property Item modelData
                        anchors.fill: parent
                        sourceItem: modelData
                        sourceRect: layers.regionIn(modelData)
                        textureSize: layers.copySize
                        live: true
                    }
                }
            }

            ShaderEffect {
                id: across
                anchors.fill: stack
                visible: false
                layer.enabled: true
                layer.textureSize: layers.copySize
                readonly property var source: stack
                readonly property point texelStep: Qt.point(1 / layers.copySize.width, 0)
                readonly property rect crop: Qt.rect(0, 0, 1, 1)
                readonly property size size: Qt.size(width, height)
                readonly property real radius: -1
                readonly property color tint: "transparent"
                fragmentShader: "qrc:/ui/design/shaders/material_blur.frag.qsb"
            }

            ShaderEffect {
                anchors.fill: parent
                readonly property var source: across
                readonly property point texelStep: Qt.point(0, 1 / layers.copySize.height)
                readonly property rect crop: Qt.rect(root.reach / stack.width,
                                                     root.reach / stack.height,
                                                     root.width / stack.width,
                                                     root.height / stack.height)
                readonly property size size: Qt.size(width, height)
                readonly property real radius: Math.min(root.radius, width / 2, height / 2)
                readonly property color tint: root.tint
                fragmentShader: "qrc:/ui/design/shaders/material_blur.frag.qsb"
            }
        }
    }
}
