import QtQuick
import QtQuick.Controls.Basic
import Sayl.Ui

// An item of the application's menus: its symbol small, in the secondary ink, before the title;
// a destructive item has title and symbol in the alert colour.
MenuItem {
    id: item
    // The symbol before the title; none when empty.
    property string glyph
    property bool destructive: false

    icon.source: glyph.length > 0 ? Glyphs.glyphImage(glyph) : ""
    icon.width: 16
    icon.height: 16
    icon.color: destructive ? SaylPalette.alert : SaylPalette.inkSecondary

    // Set by name, and only while destructive: the menu's own text colours dim a disabled item.
    Binding {
        target: item
        property: "palette.windowText"
        value: SaylPalette.alert
        when: item.destructive
    }
}
