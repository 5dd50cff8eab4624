#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::input::wayland {

// A keymap made for the text being typed: one key per character, typing it at the plain level,
// so any character can be typed whatever the user's own layout holds. Keys are given out in the
// order characters first come; the keymap only grows, so it need not be sent again while the
// text keeps to characters already seen.
class TextKeymap {
 public:
  // The key that types nothing (evdev code; XKB's is 8 more). It carries VoidSymbol rather than
  // no symbol at all: an X server refuses a keymap without a single symbol and keeps the one it
  // had, where this code is Escape, so XWayland's windows would get an Escape for every tap.
  static constexpr std::uint32_t kNeutralKeyCode = 1;
  // Characters get the XKB codes 10 to 255, all that an X11 client (XWayland's) can address.
  static constexpr std::uint32_t kFirstCharacterKeyCode = 2;
  static constexpr std::size_t kCapacity = 246;

  // True when `keysym` has a key (it had one, or it got the next free one); false when every key
  // is taken by other characters.
  bool add(std::uint32_t keysym);

  // The evdev key code that types `keysym`; none when it has no key here.
  std::optional<std::uint32_t> keyCodeFor(std::uint32_t keysym) const;

  // The keymap as XKB text, to be compiled by xkbcommon (its types and compatibility are the
  // standard ones).
  std::string source() const;

  friend bool operator==(const TextKeymap&, const TextKeymap&) = default;

 private:
  std::vector<std::uint32_t> keysyms_;
};

}  // namespace platform::input::wayland
