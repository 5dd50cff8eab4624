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
  std::vector<std::string> symbols = hotkey.modifiers.displayNames();
  if (hotkey.key) symbols.push_back(keyDisplayName(*hotkey.key));
  return symbols;
}

}  // namespace sayl
