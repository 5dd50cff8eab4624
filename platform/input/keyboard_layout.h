#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform::input {

// What the current layout puts on a key without modifiers.
struct KeyLabel {
  // The key symbol's name, as xkbcommon names it: "a", "ampersand", "Return", "F5", "KP_Enter".
  std::string symbolName;
  // The text the key types (UTF-8), empty for keys that type nothing (F5, Escape, arrows).
  std::string text;

  friend bool operator==(const KeyLabel&, const KeyLabel&) = default;
};

// The user's current keyboard layout (the first group of the keymap). Follows layout changes.
class KeyboardLayout {
 public:
  virtual ~KeyboardLayout() = default;

  // What the layout puts on the evdev key code with no modifier held; none when nothing.
  virtual std::optional<KeyLabel> labelForKeyCode(std::uint32_t keyCode) = 0;

  // The evdev key code that types `character` with no modifier held (the key of "v" for a
  // paste shortcut); none when no key does.
  virtual std::optional<std::uint32_t> keyCodeForCharacter(char32_t character) = 0;
};

}  // namespace platform::input
