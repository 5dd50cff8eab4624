import QtQuick
import QtQuick.Controls.Basic
import Sayl.Ui

// A titled drop-down picker over options {text}. The box is as wide as its widest option, as far
// as the room beside the title allows; a choice longer than that ends in an ellipsis, in the box
// and in its list alike. `activated` comes from the user only.
Item {
    id: root
    property alias title: label.title
    property alias symbol: label.symbol
    property var options: []
    property int currentIndex: 0
    // Room kept at the trailing side for a button beside the picker.
    property real trailingInset: 0
    signal activated(int index)

    implicitHeight: Math.max(label.implicitHeight, box.implicitHeight)

    SaylFormRowLabel {
        id: label
        anchors.verticalCenter: parent.verticalCenter
    }
    FontMetrics {
        id: metrics
        font: box.font
    }
    ComboBox {
        id: box
        objectName: "picker"
        readonly property real widestOption: {
            let widest = 0
            for (let i = 0; i < root.options.length; ++i)
                widest = Math.max(widest, metrics.advanceWidth(root.options[i].text))
            return widest
        }
        readonly property real room: root.width - label.implicitWidth - root.trailingInset - 12
        // The choice's text keeps this much room on its sides within the box.
        readonly property real textLeading: 12
        readonly property real textTrailing: 4
        anchors.right: parent.right
        anchors.rightMargin: root.trailingInset
        anchors.verticalCenter: parent.verticalCenter
        // Never narrower than a box of short choices usually is.
        width: Math.min(Math.max(140, leftPadding + rightPadding + textLeading + textTrailing
                                          + Math.ceil(widestOption)),
                        room)
        model: root.options
        textRole: "text"
        currentIndex: root.currentIndex
        Accessible.name: root.title
        onActivated: index => root.activated(index)

        contentItem: Text {
            leftPadding: box.textLeading
            rightPadding: box.textTrailing
            text: box.displayText
            textFormat: Text.PlainText
            font: box.font
            color: box.enabled ? SaylPalette.ink : SaylPalette.inkTertiary
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }

        // The secondary button's shape and fill, so a picker and a button beside it match.
        background: Rectangle {
            implicitWidth: 140
            implicitHeight: 28
            radius: 6
            color: Qt.rgba(SaylPalette.ink.r, SaylPalette.ink.g, SaylPalette.ink.b,
                           box.down ? 0.18 : box.hovered ? 0.12 : 0.08)
            border.width: box.visualFocus ? 2 : 0
            border.color: SaylPalette.accent
        }

        // The row under the pointer is tinted with the accent, as a selected history row is.
        delegate: ItemDelegate {
            id: option
            required property var modelData
            required property int index
            width: ListView.view.width
            text: modelData.text
            highlighted: box.highlightedIndex === index
            hoverEnabled: box.hoverEnabled
            font.weight: box.currentIndex === index ? Font.DemiBold : Font.Normal
            contentItem: Text {
                text: option.text
                textFormat: Text.PlainText
                font: option.font
                color: SaylPalette.ink
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
            background: Rectangle {
                visible: option.highlighted || option.down
                color: Qt.rgba(SaylPalette.accent.r, SaylPalette.accent.g, SaylPalette.accent.b,
                               option.down ? 0.3 : 0.18)
            }
        }
    }
}
