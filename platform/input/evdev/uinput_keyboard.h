#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/input/evdev/held_keys.h"
#include "platform/input/synthetic_event_ledger.h"
#include "platform/input/synthetic_keyboard.h"
#include "platform/input/xkb_keymap.h"

namespace platform::input::evdev {

// Where a keyboard of our own sends its key events: the uinput device, or a test's record.
class KeyDevice {
 public:
  virtual ~KeyDevice() = default;
  // One key's press or release with its report; false when the kernel refused it.
  virtual bool write(std::uint32_t keyCode, bool down) = 0;
};

// A virtual keyboard made through /dev/uinput. It can only press keys, so text is typed with
// the keys the layout (the compositor's, or xkbcommon's from the XKB_DEFAULT_* environment) has for
// each character, at the plain or the Shift level; a text with a character the layout lacks is
// refused whole, for the caller to deliver another way. Being a keyboard apart, it shares no state
// with the user's: the modifiers the user holds, and Caps Lock, are read from the other keyboards'
// devices, lifted while it types and put back after.
class UinputKeyboard : public SyntheticKeyboard {
 public:
  static constexpr const char* kDeviceName = "Sayl virtual keyboard";

  // None when `uinputPath` cannot be opened or the device cannot be made. The held keys are read
  // from the devices in `inputFolder`. `ledger`, where a listener of the X server must recognise
  // the keys that come back through XWayland; may be none.
  static std::unique_ptr<UinputKeyboard> open(const std::string& uinputPath,
                                              const std::string& inputFolder,
                                              std::optional<XkbKeymap> keymap,
                                              std::shared_ptr<SyntheticEventLedger> ledger = {});

  UinputKeyboard(std::unique_ptr<KeyDevice> device, std::unique_ptr<HeldKeys> held,
                 std::optional<XkbKeymap> keymap, std::shared_ptr<SyntheticEventLedger> ledger);

  bool postKeys(std::span<const KeyStroke> strokes) override;
  bool typeText(std::string_view text) override;
  bool postNeutralKeyTap() override;

 private:
  bool write(std::uint32_t keyCode, bool down);
  bool tap(std::uint32_t keyCode);
  // Releases the modifiers the user holds (and Caps Lock's lock when asked); what it lifted, for
  // putBack(). None when a write failed.
  struct Lifted {
    std::vector<std::uint32_t> modifiers;
    bool capsLock = false;
  };
  std::optional<Lifted> lift(bool includingCapsLock);
  bool putBack(const Lifted& lifted);

  std::unique_ptr<KeyDevice> device_;
  std::unique_ptr<HeldKeys> held_;
  std::optional<XkbKeymap> keymap_;
  std::shared_ptr<SyntheticEventLedger> ledger_;
};

}  // namespace platform::input::evdev
