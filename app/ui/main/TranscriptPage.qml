import QtQuick
import QtQuick.Controls.Basic
import Sayl.Ui
import "../design"

// One transcript on a scrolling page: an optional title, a caption and the text in a serif face,
// in a centred column at most 620 points wide. The text is selectable and shown as plain text.
ScrollView {
    id: root
    property string title
    property string caption
    property string text
    property bool isLong: false
    property bool reveals: false
    property real columnTopInset: 28
    property real columnBottomInset: 24

    contentWidth: availableWidth
    ScrollBar.vertical.policy: ScrollBar.AsNeeded

    Item {
        width: root.availableWidth
        implicitHeight: column.implicitHeight + root.columnTopInset + root.columnBottomInset

        Column {
            id: column
            width: Math.min(root.availableWidth - 64, 620)
            x: (root.availableWidth - width) / 2
            y: root.columnTopInset
            spacing: 14

            Text {
                visible: root.title.length > 0
                width: parent.width
                text: root.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Math.round(Qt.application.font.pixelSize * 1.54)
                font.weight: Font.DemiBold
                color: SaylPalette.ink
            }
            Text {
                objectName: "resultCaption"
                width: parent.width
                text: root.caption
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Math.round(Qt.application.font.pixelSize * 0.92)
                color: SaylPalette.inkSecondary
            }
            TranscriptReveal {
                width: parent.width
                active: root.reveals
                TextEdit {
                    objectName: "transcriptText"
                    width: parent.width
                    text: root.text
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font.family: "serif"
                    font.pixelSize: Math.round(Qt.application.font.pixelSize * (root.isLong ? 1.54 : 1.69))
                    color: SaylPalette.ink
                    selectionColor: Qt.rgba(SaylPalette.accent.r, SaylPalette.accent.g, SaylPalette.accent.b, 0.3)
                    selectedTextColor: SaylPalette.ink
                    Accessible.role: Accessible.EditableText
                    Accessible.name: text
                }
            }
        }
    }
}
