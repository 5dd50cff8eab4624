import QtQuick
import Qt5Compat.GraphicalEffects as Effects
import Sayl.Ui

// One entry of the history: its mode glyph, its text on one line, and a star when starred.
Item {
    id: row
    required property string displayText
    required property bool isDictation
    required property bool isStarred

    implicitHeight: Math.max(line.implicitHeight, 18) + 4

    Row {
        anchors.fill: parent
        anchors.topMargin: 2
        anchors.bottomMargin: 2
        spacing: 12

        Item {
            width: 18
            height: parent.height
            Image {
                id: modeGlyph
                anchors.centerIn: parent
                width: 14
                height: 14
                sourceSize: Qt.size(28, 28)
                source: Glyphs.glyphImage(row.isDictation ? "sayl.keyboard" : "sayl.note")
                layer.enabled: true
                layer.effect: Effects.ColorOverlay { color: SaylPalette.accent }
                Accessible.role: Accessible.Graphic
                Accessible.name: row.isDictation ? qsTr("Dictation") : qsTr("Note")
            }
        }

        Text {
            id: line
            width: parent.width - 18 - 12 - (star.visible ? star.width + 16 : 0)
            anchors.verticalCenter: parent.verticalCenter
            text: row.displayText
            textFormat: Text.PlainText
            maximumLineCount: 1
            elide: Text.ElideRight
            color: SaylPalette.ink
            font.pixelSize: 13
        }
    }

    Image {
        id: star
        objectName: "rowStar"
        visible: row.isStarred
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 11
        height: 11
        sourceSize: Qt.size(22, 22)
        source: Glyphs.glyphImage("star.fill")
        layer.enabled: true
        layer.effect: Effects.ColorOverlay { color: SaylPalette.accent }
        Accessible.role: Accessible.Graphic
        Accessible.name: qsTr("Starred")
    }
}
