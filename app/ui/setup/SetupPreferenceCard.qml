import QtQuick
import QtQuick.Layouts
import Sayl.Ui
import "../design"

// One preference of the onboarding: its symbol and title, its control beside the title or
// under it (`stacked`), and an optional caption that cross-fades when it changes.
Rectangle {
    id: root
    property string symbol
    property string title
    property bool stacked: false
    property string caption
    property real captionInset: 0
    // The control, which the card places.
    default property Item control

    implicitHeight: column.implicitHeight + 16
    radius: 10
    color: SaylPalette.surface

    onControlChanged: {
        if (!control) return
        control.parent = stacked ? stackedSlot : besideSlot
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Item {
                implicitWidth: 20
                implicitHeight: 16
                SymbolImage {
                    anchors.centerIn: parent
                    name: root.symbol
                    size: 13
                    color: SaylPalette.accent
                }
            }
            Text {
                Layout.fillWidth: true
                text: root.title
                textFormat: Text.PlainText
                color: SaylPalette.ink
                font.pixelSize: 13
            }
            Item {
                id: besideSlot
                visible: !root.stacked
                implicitWidth: root.control && !root.stacked ? root.control.implicitWidth : 0
                implicitHeight: root.control && !root.stacked ? root.control.implicitHeight : 0
            }
        }
        Item {
            id: stackedSlot
            visible: root.stacked
            Layout.fillWidth: true
            implicitHeight: root.control && root.stacked ? root.control.implicitHeight : 0
            onWidthChanged: if (root.control && root.stacked) root.control.width = width
        }
        Text {
            id: captionText
            visible: root.caption.length > 0
            Layout.fillWidth: true
            Layout.leftMargin: root.captionInset
            text: root.caption
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: SaylPalette.inkSecondary
            font.pixelSize: 11
            Behavior on text {
                SequentialAnimation {
                    NumberAnimation { target: captionText; property: "opacity"; to: 0; duration: Accessibility.reduceMotion ? 0 : 90 }
                    PropertyAction {}
                    NumberAnimation { target: captionText; property: "opacity"; to: 1; duration: Accessibility.reduceMotion ? 0 : 90 }
                }
            }
        }
    }
}
