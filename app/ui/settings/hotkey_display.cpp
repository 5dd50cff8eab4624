#include "app/ui/settings/hotkey_display.h"

namespace sayl {

std::optional<std::string> hotkeySideLabel(const HotKey& hotkey) {
  if (hotkey.key || hotkey.modifiers.modifiers.size() != 1) return std::nullopt;
  switch (hotkey.modifiers.modifiers.begin()->side) {
    case Modifier::Side::left:
      return "Left";
    case Modifier::Side::right:
      return "Right";
    case Modifier::Side::either:
      break;
  }
  return std::nullopt;
}

std::vector<std::string> hotkeyKeycapSymbols(const HotKey& hotkey) {
  std::vector<std::string> symbols;
  const std::vector<Modifier> ordered = hotkey.modifiers.displayOrder();
  if (ordered.empty() && !hotkey.modifiers.modifiers.empty()) {
    // All four main kinds are held; an fn among them is not shown.
    symbols.emplace_back("\u2726");
  }
  for (const Modifier& modifier : ordered) symbols.emplace_back(glyph(modifier.kind));
  if (hotkey.key) symbols.push_back(keyDisplayName(*hotkey.key));
  return symbols;
}

std::string modifierKindName(Modifier::Kind kind) {
  switch (kind) {
    case Modifier::Kind::command:
      return "Super";
    case Modifier::Kind::option:
      return "Alt";
    case Modifier::Kind::shift:
      return "Shift";
    case Modifier::Kind::control:
      return "Ctrl";
    case Modifier::Kind::fn:
      return "Fn";
  }
  return {};
}

}  // namespace sayl
