import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects as Effects
import Sayl.Ui

// A filter in force: its glyph and label, and a control that removes it.
Rectangle {
    id: chip
    property string label
    property string systemImage
    signal remove()

    implicitWidth: content.implicitWidth + 16
    implicitHeight: 26
    radius: height / 2
    color: Qt.rgba(SaylPalette.accent.r, SaylPalette.accent.g, SaylPalette.accent.b, 0.14)

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 6
        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: 12
            height: 12
            sourceSize: Qt.size(24, 24)
            source: Glyphs.glyphImage(chip.systemImage)
            layer.enabled: true
            layer.effect: Effects.ColorOverlay { color: SaylPalette.accent }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.label
            textFormat: Text.PlainText
            color: SaylPalette.ink
            font.pixelSize: 12
        }
        AbstractButton {
            id: removeButton
            objectName: "removeChip"
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            Accessible.name: qsTr("Remove %1 filter").arg(chip.label)
            onClicked: chip.remove()
            contentItem: Image {
                sourceSize: Qt.size(28, 28)
                source: Glyphs.glyphImage("xmark")
                layer.enabled: true
                layer.effect: Effects.ColorOverlay { color: SaylPalette.inkSecondary }
            }
        }
    }
}
