#pragma once

#include <optional>
#include <string>

#include "app/settings/keyboard_key.h"
#include "app/settings/modifiers.h"

namespace sayl {

// The global dictation hot key: an optional key with its modifiers. Without a key it is a
// modifier-only hot key, such as the default, the right Option key alone.
struct HotKey {
  std::optional<KeyboardKey> key;
  Modifiers modifiers;

  static const HotKey& defaultHotKey();

  // The hot key as the settings, the menu and the main window show it, in this desktop's words:
  // "Right Alt" for one modifier held on one side, else the keys joined by "+": "Ctrl+Shift+A".
  std::string displayString() const;

  friend bool operator==(const HotKey&, const HotKey&) = default;
};

// What the hot-key monitor reads from one keyboard or modifier event.
struct KeyEvent {
  std::optional<KeyboardKey> key;
  Modifiers modifiers;

  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

}  // namespace sayl
