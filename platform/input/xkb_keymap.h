#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/input/keyboard_layout.h"

struct xkb_keymap;
struct xkb_state;

namespace platform::input {

// The key symbol that types `character`: Return for a line break, Tab, BackSpace, else
// xkbcommon's symbol for the code point (none, XKB_KEY_NoSymbol, where it has none).
std::uint32_t keysymForCharacter(char32_t character);

// Lookups in one compiled xkbcommon keymap, by evdev key code (the keymap's key codes are the
// X11 ones, evdev + 8), in one layout group.
class XkbKeymap {
 public:
  // Takes over one reference to `keymap`.
  XkbKeymap(xkb_keymap* keymap, std::uint32_t layoutIndex);
  ~XkbKeymap();
  XkbKeymap(const XkbKeymap&) = delete;
  XkbKeymap& operator=(const XkbKeymap&) = delete;

  // The keymap xkbcommon builds from the XKB_DEFAULT_RULES/MODEL/LAYOUT/VARIANT/OPTIONS
  // environment (the system's defaults, a US layout, where it is empty); none when it cannot.
  static std::optional<XkbKeymap> fromEnvironment();
  // The keymap an XKB text describes (as a Wayland compositor hands its clients); none when it
  // does not compile.
  static std::optional<XkbKeymap> fromText(const std::string& text);

  XkbKeymap(XkbKeymap&& other) noexcept;
  XkbKeymap& operator=(XkbKeymap&& other) noexcept;

  std::optional<KeyLabel> labelForKeyCode(std::uint32_t keyCode) const;
  std::optional<std::uint32_t> keyCodeForCharacter(char32_t character) const;

  // Where a key symbol is on the keymap: the evdev key code and the shift level (0 plain, 1
  // with Shift) of the group; none when it is on no key at those two levels.
  struct Position {
    std::uint32_t keyCode;
    std::uint32_t level;
  };
  std::optional<Position> find(std::uint32_t keysym) const;

  // The evdev codes of the keys an X11 client can address (XKB codes up to 255) that have no
  // symbol in any group, in ascending order.
  std::vector<std::uint32_t> emptyKeyCodes() const;
  // The key's name in the keymap ("AE01", "I248"); none where the keymap names no key there.
  std::optional<std::string> keyName(std::uint32_t keyCode) const;

  // The whole keymap as XKB text, for a keyboard that must carry it.
  std::string text() const;
  // A fresh xkbcommon state of the keymap (nothing held), for the caller to unref.
  xkb_state* newState() const;

 private:
  xkb_keymap* keymap_;
  std::uint32_t layoutIndex_;
};

}  // namespace platform::input
