#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/input/xkb_keymap.h"

namespace platform::input::wayland {

// The user's layout with a key added for each character of the text being typed: a key code the
// layout leaves empty (among those an X11 client, XWayland's, can address), typing it at the plain
// level, so any character can be typed whatever the layout holds. One keymap serves the layout's
// keys and the text's, and a key once given keeps its character while the keymap lasts: an X11
// window reads a key by the keymap of the moment it handles the key, which can be one sent after
// it, so a key whose meaning changed would type the wrong character there. The keymap only grows,
// so it need not be sent again while the text keeps to characters already seen.
class TextKeymap {
 public:
  // Keeps the layout's text; the layout need not outlive it.
  explicit TextKeymap(const XkbKeymap& layout);

  // The key that types nothing: it carries VoidSymbol rather than no symbol at all, since an X
  // server refuses a keymap in which its own keys could not be told from missing ones and keeps
  // the one it had. Where the layout leaves KEY_UNKNOWN empty, as the usual ones do, it is that
  // key, which types nothing under the user's layout either. None when the layout leaves no key
  // empty.
  std::optional<std::uint32_t> neutralKeyCode() const;

  // True when `keysym` has a key (it had one, or it got the next empty one); false when every
  // empty key is taken by other characters.
  bool add(std::uint32_t keysym);

  // The evdev key code that types `keysym`; none when it has no key here.
  std::optional<std::uint32_t> keyCodeFor(std::uint32_t keysym) const;

  // How many characters it can hold.
  std::size_t capacity() const { return free_.size(); }

  // The keymap as XKB text, to be compiled by xkbcommon.
  std::string source() const;

  friend bool operator==(const TextKeymap&, const TextKeymap&) = default;

 private:
  // An empty key of the layout, by evdev code and the name the layout gives it, if any.
  struct EmptyKey {
    std::uint32_t keyCode;
    std::optional<std::string> name;
    friend bool operator==(const EmptyKey&, const EmptyKey&) = default;
  };

  std::string layoutText_;
  std::optional<EmptyKey> neutral_;
  // The keys characters get, in the order they are given out.
  std::vector<EmptyKey> free_;
  std::vector<std::uint32_t> keysyms_;
};

}  // namespace platform::input::wayland
