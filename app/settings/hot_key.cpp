#include "app/settings/hot_key.h"

#include <string>
#include <vector>

namespace sayl {

const HotKey& HotKey::defaultHotKey() {
  static const HotKey hotKey{std::nullopt,
                             Modifiers{Modifier{Modifier::Kind::option, Modifier::Side::right}}};
  return hotKey;
}

std::string HotKey::displayString() const {
  std::string side;
  if (modifiers.modifiers.size() == 1) {
    switch (modifiers.modifiers.begin()->side) {
      case Modifier::Side::left:
        side = "Left ";
        break;
      case Modifier::Side::right:
        side = "Right ";
        break;
      case Modifier::Side::either:
        break;
    }
  }
  std::vector<std::string> names = modifiers.displayNames();
  if (key) names.push_back(keyDisplayName(*key));
  std::string text = side;
  for (std::size_t i = 0; i < names.size(); ++i) text += (i ? "+" : "") + names[i];
  return text;
}

}  // namespace sayl
