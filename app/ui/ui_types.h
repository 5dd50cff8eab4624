#pragma once

namespace sayl {

class DesktopAccessibility;
class KeyboardDiagnostics;

// Makes the C++ side of the views known to QML, as the module "Sayl.Ui": the level display, the
// ambient clock and the singletons SaylPalette, Accessibility, Glyphs, OrbFrames, WindowHelpers,
// ComponentTexts and Motion. Safe to call more than once; the first call decides.
void registerUiTypes();

// The shared desktop accessibility wishes all views follow; made by the first registration.
DesktopAccessibility& sharedDesktopAccessibility();

}  // namespace sayl
