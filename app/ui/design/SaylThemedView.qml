import QtQuick
import Sayl.Ui

// The root of a window's view. Its standard controls (buttons, text fields, menus, tooltips) take
// the application's colours, light or dark, instead of the desktop's, which may be of the other
// appearance. Text of a disabled control is dimmed: it is set per state, not once for all.
Item {
    id: view
    palette.window: SaylPalette.surface
    palette.base: SaylPalette.surface
    palette.alternateBase: SaylPalette.canvas
    // A shade off the surface, so that a plain button shows as one on a card of that surface.
    palette.button: SaylPalette.mix(SaylPalette.surface, SaylPalette.ink, 0.08)
    palette.toolTipBase: SaylPalette.surface
    palette.toolTipText: SaylPalette.ink
    palette.brightText: "white"
    palette.highlight: SaylPalette.accent
    palette.highlightedText: "white"
    palette.light: SaylPalette.mix(SaylPalette.surface, SaylPalette.ink, 0.08)
    palette.midlight: SaylPalette.mix(SaylPalette.surface, SaylPalette.ink, 0.14)
    palette.mid: SaylPalette.mix(SaylPalette.surface, SaylPalette.ink, 0.3)
    palette.dark: SaylPalette.mix(SaylPalette.surface, SaylPalette.ink, 0.45)

    palette.active.windowText: SaylPalette.ink
    palette.inactive.windowText: SaylPalette.ink
    palette.disabled.windowText: SaylPalette.inkTertiary
    palette.active.buttonText: SaylPalette.ink
    palette.inactive.buttonText: SaylPalette.ink
    palette.disabled.buttonText: SaylPalette.inkTertiary
    palette.active.text: SaylPalette.ink
    palette.inactive.text: SaylPalette.ink
    palette.disabled.text: SaylPalette.inkTertiary

    // Set by name: some engines refuse a grouped binding on this newer role, calling it
    // unavailable at their version of the palette type.
    Binding {
        target: view
        property: "palette.placeholderText"
        value: SaylPalette.inkTertiary
    }
}
