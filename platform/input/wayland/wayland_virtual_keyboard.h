#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/input/synthetic_event_ledger.h"
#include "platform/input/synthetic_keyboard.h"
#include "platform/input/wayland/text_keymap.h"
#include "platform/input/xkb_keymap.h"

struct xkb_state;
struct zwp_virtual_keyboard_v1;

namespace platform::wayland {
class WaylandConnection;
}

namespace platform::input::wayland {

// Posts keys through the compositor's virtual-keyboard protocol, which the wlroots family of
// compositors offers to their clients: no device access needed, and the keys reach whichever
// window has the focus, Wayland's or XWayland's. The keyboard carries a keymap of its own: the
// user's layout, with keys added for the characters typed that it lacks (TextKeymap). A Wayland
// window reads each key by the keymap sent before it, so there any text can be typed, with the
// keymap sent again whenever its empty keys are taken. An X11 window reads a key by the keymap it
// holds when it gets to the key, which can be one sent after it (x11::kKeymapCatchUp): there a key
// keeps its character until typing has paused, and a text whose characters the layout's empty
// keys cannot hold by then is refused, for the caller to deliver another way. Being a keyboard
// apart, it shares no modifier state with the user's: modifiers the user holds do not reach its
// keys. Main thread only.
class WaylandVirtualKeyboard : public SyntheticKeyboard {
 public:
  using Now = std::function<std::chrono::steady_clock::time_point()>;

  // `layout`: the keymap postKeys()' key codes are meant in. `ledger`, where a listener of the
  // X server must recognise the keys that come back through XWayland; may be none.
  // `x11WindowHasFocus` tells whether an X11 window has the focus, `now` the time. None when the
  // compositor offers no virtual keyboard.
  static std::unique_ptr<WaylandVirtualKeyboard> open(
      std::shared_ptr<::platform::wayland::WaylandConnection> connection, XkbKeymap layout,
      std::shared_ptr<SyntheticEventLedger> ledger, std::function<bool()> x11WindowHasFocus,
      Now now = std::chrono::steady_clock::now);
  ~WaylandVirtualKeyboard() override;

  bool postKeys(std::span<const KeyStroke> strokes) override;
  bool typeText(std::string_view text) override;
  bool postNeutralKeyTap() override;

 private:
  WaylandVirtualKeyboard(std::shared_ptr<::platform::wayland::WaylandConnection> connection,
                         zwp_virtual_keyboard_v1* keyboard, XkbKeymap layout,
                         std::shared_ptr<SyntheticEventLedger> ledger,
                         std::function<bool()> x11WindowHasFocus, Now now);

  // A key to press for a character: one of the layout's, at the plain or the Shift level, or
  // one added to the keymap.
  struct Press {
    std::uint32_t keyCode;
    bool withShift;
    bool added;
  };
  // The presses that type `keysyms`, with `keymap` grown by the characters the layout lacks;
  // none when they do not all fit.
  std::optional<std::vector<Press>> pressesOn(TextKeymap& keymap,
                                              const std::vector<std::uint32_t>& keysyms) const;
  // Types `keysyms`, sending a new keymap whenever the one in use has no empty key left.
  bool typeInTurns(const std::vector<std::uint32_t>& keysyms);
  bool press(const TextKeymap& keymap, const std::vector<Press>& presses);
  std::optional<Press> layoutPress(std::uint32_t keysym) const;
  // Sends `keymap` unless it is the one the compositor has.
  bool load(const TextKeymap& keymap);
  bool upload(const std::string& text);
  void key(std::uint32_t keyCode, bool down);
  // A key whose modifiers the layout's state follows and sends along.
  void layoutKey(std::uint32_t keyCode, bool down);
  // Sends what was asked and waits for the compositor to take it; false on a broken connection.
  bool finish();

  std::shared_ptr<::platform::wayland::WaylandConnection> connection_;
  zwp_virtual_keyboard_v1* keyboard_;
  XkbKeymap layout_;
  std::shared_ptr<SyntheticEventLedger> ledger_;
  // The modifiers the layout's keys hold down, sent along with them.
  xkb_state* layoutState_ = nullptr;
  TextKeymap keymap_;
  // Whether the compositor has keymap_.
  bool loaded_ = false;
  std::function<bool()> x11WindowHasFocus_;
  Now now_;
  // When the last key added to the keymap was typed; none before the first.
  std::optional<std::chrono::steady_clock::time_point> lastAddedKeyAt_;
};

}  // namespace platform::input::wayland
