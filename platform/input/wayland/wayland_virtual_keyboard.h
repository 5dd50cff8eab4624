#pragma once

#include <cstdint>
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
// user's layout, with keys added for the characters typed that it lacks (TextKeymap), so any
// character can be typed. Being a keyboard apart, it shares no modifier
// state with the user's: modifiers the user holds do not reach its keys. Main thread only.
class WaylandVirtualKeyboard : public SyntheticKeyboard {
 public:
  // `layout`: the keymap postKeys()' key codes are meant in. `ledger`, where a listener of the
  // X server must recognise the keys that come back through XWayland; may be none. None when
  // the compositor offers no virtual keyboard.
  static std::unique_ptr<WaylandVirtualKeyboard> open(
      std::shared_ptr<::platform::wayland::WaylandConnection> connection, XkbKeymap layout,
      std::shared_ptr<SyntheticEventLedger> ledger);
  ~WaylandVirtualKeyboard() override;

  bool postKeys(std::span<const KeyStroke> strokes) override;
  bool typeText(std::string_view text) override;
  bool postNeutralKeyTap() override;

 private:
  WaylandVirtualKeyboard(std::shared_ptr<::platform::wayland::WaylandConnection> connection,
                         zwp_virtual_keyboard_v1* keyboard, XkbKeymap layout,
                         std::shared_ptr<SyntheticEventLedger> ledger);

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
};

}  // namespace platform::input::wayland
