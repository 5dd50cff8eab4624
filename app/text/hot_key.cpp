#include "app/text/hot_key.h"

#include <vector>

namespace sayl {

const HotKey& HotKey::defaultHotKey() {
  static const HotKey hotKey{std::nullopt,
                             Modifiers{Modifier{Modifier::Kind::option, Modifier::Side::right}}};
  return hotKey;
}

std::string HotKey::displayString() const {
  const std::vector<Modifier> shown = modifiers.displayOrder();
  std::string text;
  if (modifiers.modifiers.size() == 1) {
    switch (modifiers.modifiers.begin()->side) {
      case Modifier::Side::left:
        text = "Left ";
        break;
      case Modifier::Side::right:
        text = "Right ";
        break;
      case Modifier::Side::either:
        break;
    }
  }
  if (shown.empty() && !modifiers.modifiers.empty()) {
    // displayOrder leaves the list empty when all four main kinds are held: one glyph for all.
    text += "\u2726";
  }
  for (const Modifier& modifier : shown) text += glyph(modifier.kind);
  if (key) text += keyDisplayName(*key);
  return text;
}

std::optional<std::string> HotKey::unavailableReason() const {
  if (!modifiers.containsKind(Modifier::Kind::fn)) return std::nullopt;
  return "The hotkey " + displayString() +
         " uses the fn key, which Linux keyboards do not report. Choose another hotkey.";
}

}  // namespace sayl
