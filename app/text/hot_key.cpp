#include "app/text/hot_key.h"

namespace sayl {

const HotKey& HotKey::defaultHotKey() {
  static const HotKey hotKey{std::nullopt,
                             Modifiers{Modifier{Modifier::Kind::option, Modifier::Side::right}}};
  return hotKey;
}

}  // namespace sayl
