#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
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
// refused whole, for the caller to deliver another way. Being a device apart, it cannot let go of
// a key the user holds: the kernel passes a key event on only when it changes the device's own
// state, so a release of a key another keyboard holds goes nowhere, while the compositor applies
// the modifiers of every keyboard to its keys. So while the user holds a modifier (read from the
// other keyboards' devices) it types nothing and posts only keys that name that modifier
// themselves, and it leaves no key of its own down. Caps Lock, a state the compositor shares
// between keyboards, is switched off while it types and back on after.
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
  // Writes the strokes in order; whatever fails, no key of the device is left down after.
  bool writeAll(std::span<const KeyStroke> strokes);
  bool write(std::uint32_t keyCode, bool down);
  void releaseHeldKeys();

  std::unique_ptr<KeyDevice> device_;
  std::unique_ptr<HeldKeys> held_;
  std::optional<XkbKeymap> keymap_;
  std::shared_ptr<SyntheticEventLedger> ledger_;
  // The keys down on the device, as the kernel keeps them.
  std::set<std::uint32_t> down_;
};

}  // namespace platform::input::evdev
