#pragma once

#include <cstdint>
#include <optional>

#include "app/settings/keyboard_key.h"

namespace platform::input {
class KeyboardLayout;
}

namespace sayl {

// Between the keyboard's (Linux evdev) key codes and the keys a hot key names. A key that
// types a character is the one the current layout puts there (on a French layout the key
// beside Tab is "a"); every other key, and a key the layout gives no known character, is the
// one of the standard US layout.
std::optional<KeyboardKey> keyboardKeyForKeyCode(std::uint32_t keyCode,
                                                 platform::input::KeyboardLayout& layout);

// The key code of the key that `key` names under the current layout; none for the few keys no
// Linux keyboard has (JIS "@", "^" and ":" when the layout has them nowhere).
std::optional<std::uint32_t> keyCodeForKeyboardKey(KeyboardKey key,
                                                   platform::input::KeyboardLayout& layout);

// The same under the standard US layout alone.
std::optional<KeyboardKey> usKeyboardKeyForKeyCode(std::uint32_t keyCode);
std::optional<std::uint32_t> usKeyCodeForKeyboardKey(KeyboardKey key);

}  // namespace sayl
