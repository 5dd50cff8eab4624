import QtQuick
import QtQuick.Controls.Basic
import Sayl.Ui

// A settings page in the grouped style: its sections stacked in a scrolling column over the
// backdrop, with no scroll background of its own, tinted with the accent.
Item {
    id: root
    // The page's title, shown at the top of the form; none when empty.
    property string title
    default property alias sections: column.data
    // The scrolling area, for pages that keep a field in view.
    readonly property alias flickable: view

    implicitWidth: 580
    implicitHeight: 560
    Accessible.role: Accessible.Pane
    Accessible.name: title
    palette.highlight: SaylPalette.accent

    SaylBackdrop {
        anchors.fill: parent
    }

    Flickable {
        id: view
        anchors.fill: parent
        contentWidth: width
        contentHeight: page.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {
            policy: view.contentHeight > view.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
        }

        Column {
            id: page
            width: view.width
            // A click that no control takes ends any text editing on the page.
            TapHandler {
                onTapped: root.forceActiveFocus()
            }
            topPadding: 18
            bottomPadding: 22
            spacing: 14

            Text {
                objectName: "formTitle"
                visible: root.title.length > 0
                x: 24
                width: page.width - 48
                text: root.title
                textFormat: Text.PlainText
                font.pixelSize: 17
                font.weight: Font.DemiBold
                color: SaylPalette.ink
                Accessible.role: Accessible.Heading
                Accessible.name: root.title
            }

            Column {
                id: column
                x: 20
                width: page.width - 40
                spacing: 18
                onChildrenChanged: {
                    // A section takes the column's width whatever it was declared with.
                    for (let i = 0; i < children.length; ++i)
                        children[i].width = Qt.binding(() => column.width)
                }
            }
        }
    }
}
