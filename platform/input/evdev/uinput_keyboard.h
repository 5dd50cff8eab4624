#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/input/synthetic_event_ledger.h"
#include "platform/input/synthetic_keyboard.h"
#include "platform/input/xkb_keymap.h"

struct libevdev_uinput;

namespace platform::input::evdev {

// A virtual keyboard made through /dev/uinput. It can only press keys, so text is typed with
// the keys the layout (the compositor's, or xkbcommon's from the XKB_DEFAULT_* environment) has for
// each character, at the plain or the Shift level; a character the layout lacks cannot be typed.
// The modifiers the user holds cannot be read without the input devices, so they are not lifted.
class UinputKeyboard : public SyntheticKeyboard {
 public:
  static constexpr const char* kDeviceName = "Sayl virtual keyboard";

  // None when /dev/uinput cannot be opened or the device cannot be made. `ledger`, where a
  // listener of the X server must recognise the keys that come back through XWayland; may be
  // none.
  static std::unique_ptr<UinputKeyboard> open(std::optional<XkbKeymap> keymap,
                                              std::shared_ptr<SyntheticEventLedger> ledger = {});
  ~UinputKeyboard() override;

  bool postKeys(std::span<const KeyStroke> strokes) override;
  bool typeText(std::string_view text) override;
  bool postNeutralKeyTap() override;

 private:
  UinputKeyboard(int fd, libevdev_uinput* device, std::optional<XkbKeymap> keymap,
                 std::shared_ptr<SyntheticEventLedger> ledger);

  bool write(std::uint32_t keyCode, bool down);

  int fd_;
  libevdev_uinput* device_;
  std::optional<XkbKeymap> keymap_;
  std::shared_ptr<SyntheticEventLedger> ledger_;
};

}  // namespace platform::input::evdev
