#include "platform/input/evdev/uinput_keyboard.h"

#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <linux/input-event-codes.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <vector>

#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"
#include "platform/text/utf8.h"

namespace platform::input::evdev {
namespace {

// KEY_UNKNOWN has no symbol in the keymaps compositors use.
constexpr std::uint32_t kNeutralKey = KEY_UNKNOWN;

// The modifier keys by what they do, either side, with a name for the log.
struct ModifierKey {
  std::uint32_t left;
  std::uint32_t right;
  const char* leftName;
  const char* rightName;
};
constexpr std::array<ModifierKey, 4> kModifierKeys{
    ModifierKey{KEY_LEFTCTRL, KEY_RIGHTCTRL, "Left Ctrl", "Right Ctrl"},
    ModifierKey{KEY_LEFTSHIFT, KEY_RIGHTSHIFT, "Left Shift", "Right Shift"},
    ModifierKey{KEY_LEFTALT, KEY_RIGHTALT, "Left Alt", "Right Alt"},
    ModifierKey{KEY_LEFTMETA, KEY_RIGHTMETA, "Left Super", "Right Super"}};

const ModifierKey* modifierKey(std::uint32_t keyCode) {
  const auto found = std::find_if(
      kModifierKeys.begin(), kModifierKeys.end(),
      [keyCode](const ModifierKey& key) { return key.left == keyCode || key.right == keyCode; });
  return found == kModifierKeys.end() ? nullptr : &*found;
}

bool sameModifier(std::uint32_t first, std::uint32_t second) {
  const ModifierKey* key = modifierKey(first);
  return key != nullptr && key == modifierKey(second);
}

const char* modifierName(std::uint32_t keyCode) {
  const ModifierKey* key = modifierKey(keyCode);
  if (key == nullptr) return "A modifier";
  return keyCode == key->left ? key->leftName : key->rightName;
}

const log::Logger& syntheticKeyboardLogger() {
  static const log::Logger instance(std::string(log::kAppSubsystem), "SyntheticKeyboard");
  return instance;
}

class UinputDevice : public KeyDevice {
 public:
  UinputDevice(int fd, libevdev_uinput* device) : fd_(fd), device_(device) {}
  ~UinputDevice() override {
    libevdev_uinput_destroy(device_);
    close(fd_);
  }

  bool write(std::uint32_t keyCode, bool down) override {
    return libevdev_uinput_write_event(device_, EV_KEY, keyCode, down ? 1 : 0) == 0 &&
           libevdev_uinput_write_event(device_, EV_SYN, SYN_REPORT, 0) == 0;
  }

 private:
  int fd_;
  libevdev_uinput* device_;
};

}  // namespace

std::unique_ptr<UinputKeyboard> UinputKeyboard::open(const std::string& uinputPath,
                                                     const std::string& inputFolder,
                                                     std::optional<XkbKeymap> keymap,
                                                     std::shared_ptr<SyntheticEventLedger> ledger) {
  const int fd = ::open(uinputPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  libevdev* description = libevdev_new();
  libevdev_set_name(description, kDeviceName);
  libevdev_enable_event_type(description, EV_KEY);
  for (unsigned code = KEY_ESC; code < BTN_MISC; ++code) {
    libevdev_enable_event_code(description, EV_KEY, code, nullptr);
  }
  libevdev_uinput* device = nullptr;
  const int status = libevdev_uinput_create_from_device(description, fd, &device);
  libevdev_free(description);
  if (status < 0) {
    syntheticKeyboardLogger().error("Could not make the virtual keyboard (errno %d)", -status);
    close(fd);
    return nullptr;
  }
  return std::make_unique<UinputKeyboard>(
      std::make_unique<UinputDevice>(fd, device),
      std::make_unique<DeviceHeldKeys>(inputFolder, kDeviceName), std::move(keymap),
      std::move(ledger));
}

UinputKeyboard::UinputKeyboard(std::unique_ptr<KeyDevice> device, std::unique_ptr<HeldKeys> held,
                               std::optional<XkbKeymap> keymap,
                               std::shared_ptr<SyntheticEventLedger> ledger)
    : device_(std::move(device)),
      held_(std::move(held)),
      keymap_(std::move(keymap)),
      ledger_(std::move(ledger)) {}

bool UinputKeyboard::postKeys(std::span<const KeyStroke> strokes) {
  if (strokes.empty()) return true;
  // A modifier the user holds that the strokes press too comes out the same.
  for (std::uint32_t key : held_->heldModifiers()) {
    const bool pressed =
        std::any_of(strokes.begin(), strokes.end(), [key](const KeyStroke& stroke) {
          return stroke.down && sameModifier(stroke.keyCode, key);
        });
    if (!pressed) {
      syntheticKeyboardLogger().error(
          "%{public}s is held on another keyboard, which a keyboard of our own cannot let go of; "
          "keys not posted",
          modifierName(key));
      return false;
    }
  }
  return writeAll(strokes);
}

bool UinputKeyboard::postNeutralKeyTap() {
  const std::array<KeyStroke, 2> strokes{KeyStroke{kNeutralKey, true},
                                         KeyStroke{kNeutralKey, false}};
  return writeAll(strokes);
}

bool UinputKeyboard::typeText(std::string_view text) {
  if (!keymap_) return false;
  if (text.empty()) return true;
  std::vector<XkbKeymap::Position> positions;
  for (char32_t character : platform::text::utf32ByCharacter(text)) {
    const std::optional<XkbKeymap::Position> position =
        keymap_->find(keysymForCharacter(character));
    if (!position) {
      syntheticKeyboardLogger().debug("No key of the layout types U+%04X; text not typed",
                                      static_cast<unsigned>(character));
      return false;
    }
    positions.push_back(*position);
  }
  if (const std::vector<std::uint32_t> held = held_->heldModifiers(); !held.empty()) {
    // Its keys would be shortcuts, or another level's characters.
    syntheticKeyboardLogger().error(
        "%{public}s is held on another keyboard, which a keyboard of our own cannot let go of; "
        "text not typed",
        modifierName(held.front()));
    return false;
  }
  std::vector<KeyStroke> strokes;
  const auto tap = [&strokes](std::uint32_t key) {
    strokes.push_back({key, true});
    strokes.push_back({key, false});
  };
  const bool capsLock = held_->capsLockOn();
  if (capsLock) tap(KEY_CAPSLOCK);
  for (const XkbKeymap::Position& position : positions) {
    const bool shift = position.level == 1;
    if (shift) strokes.push_back({KEY_LEFTSHIFT, true});
    tap(position.keyCode);
    if (shift) strokes.push_back({KEY_LEFTSHIFT, false});
  }
  if (capsLock) tap(KEY_CAPSLOCK);
  return writeAll(strokes);
}

bool UinputKeyboard::writeAll(std::span<const KeyStroke> strokes) {
  bool written = true;
  for (const KeyStroke& stroke : strokes) {
    written = write(stroke.keyCode, stroke.down);
    if (!written) break;
  }
  releaseHeldKeys();
  return written;
}

bool UinputKeyboard::write(std::uint32_t keyCode, bool down) {
  // The kernel would drop an event that changes nothing.
  if (down_.contains(keyCode) == down) return true;
  if (ledger_) ledger_->record(keyCode, down);
  if (!device_->write(keyCode, down)) return false;
  if (down) {
    down_.insert(keyCode);
  } else {
    down_.erase(keyCode);
  }
  return true;
}

void UinputKeyboard::releaseHeldKeys() {
  const std::vector<std::uint32_t> held(down_.begin(), down_.end());
  for (std::uint32_t key : held) write(key, false);
}

}  // namespace platform::input::evdev
