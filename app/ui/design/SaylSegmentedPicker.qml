import QtQuick
import QtQuick.Controls.Basic
import Sayl.Ui

// A choice among a few options shown side by side, the chosen one raised on a capsule. Options
// are objects with `text`, `value` and an optional `glyph`. `value` follows the choice like a
// combo box's current value; `activated` comes only from the user, never when first drawn.
FocusScope {
    id: root
    property var options: []
    property var value
    // The label read out for the whole picker.
    property string label
    signal activated(var value)

    readonly property int currentIndex: {
        for (let i = 0; i < options.length; ++i) {
            if (options[i].value === value)
                return i
        }
        return -1
    }

    function choose(index) {
        if (index < 0 || index >= options.length || index === currentIndex)
            return
        value = options[index].value
        activated(value)
    }

    implicitWidth: row.implicitWidth + 4
    implicitHeight: 28
    activeFocusOnTab: true
    opacity: enabled ? 1 : 0.45
    Accessible.role: Accessible.PageTabList
    Accessible.name: label

    Keys.onLeftPressed: choose(currentIndex - 1)
    Keys.onRightPressed: choose(currentIndex + 1)

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(SaylPalette.ink.r, SaylPalette.ink.g, SaylPalette.ink.b, 0.07)
        border.color: root.activeFocus ? SaylPalette.accent : "transparent"
    }

    Row {
        id: row
        x: 2
        y: 2
        height: root.height - 4
        // Wider than its options need, the picker shares the width out evenly.
        readonly property real segmentWidth: Math.max(0, (root.width - 4) / Math.max(1, root.options.length))

        Repeater {
            model: root.options
            delegate: AbstractButton {
                id: segment
                required property var modelData
                required property int index
                readonly property bool chosen: index === root.currentIndex
                objectName: "segment" + index
                width: Math.max(implicitWidth, row.segmentWidth)
                height: row.height
                leftPadding: 12
                rightPadding: 12
                hoverEnabled: true
                focusPolicy: Qt.NoFocus
                checkable: false
                checked: chosen
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.text
                Accessible.checkable: true
                Accessible.checked: chosen
                onClicked: {
                    root.forceActiveFocus()
                    root.choose(index)
                }

                background: Rectangle {
                    radius: height / 2
                    color: segment.chosen ? SaylPalette.surface
                           : Qt.rgba(SaylPalette.ink.r, SaylPalette.ink.g, SaylPalette.ink.b,
                                     segment.down ? 0.1 : segment.hovered ? 0.05 : 0)
                    border.color: segment.chosen ? SaylPalette.hairline : "transparent"
                    Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutQuad } }
                }
                contentItem: Item {
                    implicitWidth: face.implicitWidth
                    implicitHeight: face.implicitHeight
                    Row {
                        id: face
                        anchors.centerIn: parent
                        spacing: 5
                        SymbolImage {
                            visible: (segment.modelData.glyph || "").length > 0
                            anchors.verticalCenter: parent.verticalCenter
                            name: segment.modelData.glyph || ""
                            size: 12
                            color: caption.color
                        }
                        Text {
                            id: caption
                            anchors.verticalCenter: parent.verticalCenter
                            text: segment.modelData.text
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            font.weight: segment.chosen ? Font.DemiBold : Font.Normal
                            color: segment.chosen ? SaylPalette.accent : SaylPalette.ink
                        }
                    }
                }
            }
        }
    }
}
