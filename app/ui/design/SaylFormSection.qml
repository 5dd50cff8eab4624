import QtQuick
import Sayl.Ui

// One group of a settings form: an optional header, its rows on a rounded card with hairlines
// between the rows that are showing, and an optional footer explaining them.
Item {
    id: root
    property string header
    // The glyph beside the header; none when empty.
    property string glyph
    property string footer
    default property alias rows: rowsColumn.data
    // The padding on either side of a row, which the hairlines keep too.
    property real rowInset: 14

    implicitWidth: 400
    implicitHeight: layout.implicitHeight
    Accessible.role: Accessible.Grouping
    Accessible.name: header

    Column {
        id: layout
        width: root.width
        spacing: 6

        Text {
            id: headerText
            objectName: "sectionHeader"
            visible: root.header.length > 0
            x: root.rowInset
            width: parent.width - 2 * root.rowInset
            leftPadding: root.glyph.length > 0 ? headerGlyph.width + 6 : 0
            text: root.header
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: SaylPalette.inkSecondary
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: root.header

            SymbolImage {
                id: headerGlyph
                objectName: "sectionGlyph"
                visible: root.glyph.length > 0
                // Centred on the first line.
                y: Math.round((headerMetrics.height - height) / 2)
                name: root.glyph
                size: 14
                color: SaylPalette.inkSecondary
            }
            FontMetrics {
                id: headerMetrics
                font: headerText.font
            }
        }

        Rectangle {
            id: card
            objectName: "sectionCard"
            width: parent.width
            height: rowsColumn.implicitHeight + rowsColumn.topPadding + rowsColumn.bottomPadding
            // Not by the rows showing: a hidden card hides its rows, which would keep it hidden.
            visible: rowsColumn.children.length > 0
            radius: 10
            color: SaylPalette.surface
            border.color: SaylPalette.hairline

            Column {
                id: rowsColumn
                x: root.rowInset
                y: topPadding
                width: card.width - 2 * root.rowInset
                topPadding: 9
                bottomPadding: 9
                spacing: 18
                onChildrenChanged: {
                    // A row spans the card whatever width it was declared with.
                    for (let i = 0; i < children.length; ++i)
                        children[i].width = Qt.binding(() => rowsColumn.width)
                }
            }

            // The rows showing: a repeater among them (pages list what they hold with one) is
            // no row, nor is anything the column leaves out for having no height. Read again
            // whenever a row grows or shrinks.
            readonly property var shownRows: {
                rowsColumn.implicitHeight
                return Array.prototype.filter.call(rowsColumn.visibleChildren,
                                                   row => row.height > 0 && row.width > 0)
            }

            // A hairline halfway between each pair of rows that are showing.
            Repeater {
                model: card.shownRows.slice(0, -1)
                delegate: Rectangle {
                    objectName: "rowSeparator"
                    required property var modelData
                    x: root.rowInset
                    y: rowsColumn.y + modelData.y + modelData.height + rowsColumn.spacing / 2
                    width: card.width - root.rowInset
                    height: 1
                    color: SaylPalette.hairline
                }
            }
        }

        Text {
            objectName: "sectionFooter"
            visible: root.footer.length > 0
            x: root.rowInset
            width: parent.width - 2 * root.rowInset
            text: root.footer
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: SaylPalette.inkSecondary
            wrapMode: Text.Wrap
            lineHeight: 1.1
        }
    }
}
