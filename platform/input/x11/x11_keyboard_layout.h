#pragma once

#include <memory>
#include <optional>

#include "platform/input/keyboard_layout.h"
#include "platform/input/xkb_keymap.h"

struct xcb_connection_t;
struct xkb_context;

namespace platform::input::x11 {

// The X server's keymap through xkbcommon, in the layout group the keyboard is in. The keymap is
// fetched again when the server announces a new keymap or a group switch.
class X11KeyboardLayout : public KeyboardLayout {
 public:
  // None when the X server or its XKB extension cannot be reached.
  static std::unique_ptr<X11KeyboardLayout> open();
  ~X11KeyboardLayout() override;

  std::optional<KeyLabel> labelForKeyCode(std::uint32_t keyCode) override;
  std::optional<std::uint32_t> keyCodeForCharacter(char32_t character) override;

 private:
  X11KeyboardLayout(xcb_connection_t* connection, xkb_context* context, std::int32_t deviceId,
                    std::uint8_t baseEvent);

  // The current keymap, fetched again when the server said it changed.
  const XkbKeymap* current();
  bool fetch();

  xcb_connection_t* connection_;
  xkb_context* context_;
  std::int32_t deviceId_;
  std::uint8_t baseEvent_;
  std::optional<XkbKeymap> keymap_;
};

}  // namespace platform::input::x11
