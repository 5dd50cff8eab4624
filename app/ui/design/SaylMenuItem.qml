import QtQuick
import QtQuick.Controls.Basic
import Sayl.Ui

// An item of the application's menus: its symbol small, in the secondary ink, before the title,
// and the key that does the same at the trailing edge; a destructive item has title and symbol in
// the alert colour.
MenuItem {
    id: item
    // The symbol before the title; none when empty.
    property string glyph
    property bool destructive: false
    // The key that does what the item does, written portably ("Ctrl+Q"); none when empty. The item
    // only shows it: the key belongs to the window or view that answers it.
    property string shortcut

    icon.source: glyph.length > 0 ? Glyphs.glyphImage(glyph) : ""
    icon.width: 16
    icon.height: 16
    icon.color: destructive ? SaylPalette.alert : SaylPalette.inkSecondary
    rightPadding: shortcutLabel.visible ? padding + shortcutLabel.implicitWidth + 24 : padding

    // Set by name, and only while destructive: the menu's own text colours dim a disabled item.
    Binding {
        target: item
        property: "palette.windowText"
        value: SaylPalette.alert
        when: item.destructive
    }

    Text {
        id: shortcutLabel
        objectName: "shortcutLabel"
        visible: item.shortcut.length > 0
        anchors.right: parent.right
        anchors.rightMargin: item.padding
        anchors.verticalCenter: parent.verticalCenter
        text: ComponentTexts.shortcut(item.shortcut)
        textFormat: Text.PlainText
        font: item.font
        color: item.enabled ? SaylPalette.inkSecondary : SaylPalette.inkTertiary
    }
}
