#pragma once

#include <optional>

#include "app/text/keyboard_key.h"
#include "app/text/modifiers.h"

namespace sayl {

// The global dictation hot key: an optional key with its modifiers. Without a key it is a
// modifier-only hot key, such as the default, the right Option key alone.
struct HotKey {
  std::optional<KeyboardKey> key;
  Modifiers modifiers;

  static const HotKey& defaultHotKey();

  friend bool operator==(const HotKey&, const HotKey&) = default;
};

// What the hot-key monitor reads from one keyboard or modifier event.
struct KeyEvent {
  std::optional<KeyboardKey> key;
  Modifiers modifiers;

  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

}  // namespace sayl
