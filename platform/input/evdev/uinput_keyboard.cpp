#include "platform/input/evdev/uinput_keyboard.h"

#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <linux/input-event-codes.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <vector>

#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"
#include "platform/text/utf8.h"

namespace platform::input::evdev {
namespace {

// KEY_UNKNOWN has no symbol in the keymaps compositors use.
constexpr std::uint32_t kNeutralKey = KEY_UNKNOWN;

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
  const std::optional<Lifted> lifted = lift(false);
  if (!lifted) return false;
  for (const KeyStroke& stroke : strokes) {
    if (!write(stroke.keyCode, stroke.down)) return false;
  }
  return putBack(*lifted);
}

bool UinputKeyboard::postNeutralKeyTap() { return tap(kNeutralKey); }

bool UinputKeyboard::typeText(std::string_view text) {
  if (!keymap_) return false;
  if (text.empty()) return true;
  std::vector<XkbKeymap::Position> positions;
  for (char32_t character : platform::text::utf32ByCharacter(text)) {
    const std::optional<XkbKeymap::Position> position =
        keymap_->find(keysymForCharacter(character));
    if (!position) {
      syntheticKeyboardLogger().error("No key of the layout types U+%04X; text not typed",
                                      static_cast<unsigned>(character));
      return false;
    }
    positions.push_back(*position);
  }
  const std::optional<Lifted> lifted = lift(true);
  if (!lifted) return false;
  for (const XkbKeymap::Position& position : positions) {
    const bool shift = position.level == 1;
    if ((shift && !write(KEY_LEFTSHIFT, true)) || !tap(position.keyCode) ||
        (shift && !write(KEY_LEFTSHIFT, false))) {
      return false;
    }
  }
  return putBack(*lifted);
}

std::optional<UinputKeyboard::Lifted> UinputKeyboard::lift(bool includingCapsLock) {
  Lifted lifted{held_->heldModifiers(), includingCapsLock && held_->capsLockOn()};
  // Applications open their menu bar when Alt goes down and up with no key in between; a press
  // of a key that types nothing keeps our lifting from looking like that.
  if (!lifted.modifiers.empty() && !tap(kNeutralKey)) return std::nullopt;
  for (std::uint32_t key : lifted.modifiers) {
    if (!write(key, false)) return std::nullopt;
  }
  if (lifted.capsLock && !tap(KEY_CAPSLOCK)) return std::nullopt;
  return lifted;
}

bool UinputKeyboard::putBack(const Lifted& lifted) {
  if (lifted.capsLock && !tap(KEY_CAPSLOCK)) return false;
  for (std::uint32_t key : lifted.modifiers) {
    if (!write(key, true)) return false;
  }
  // A modifier put back down and then let go by the user must not look like one pressed alone.
  return lifted.modifiers.empty() || tap(kNeutralKey);
}

bool UinputKeyboard::tap(std::uint32_t keyCode) {
  return write(keyCode, true) && write(keyCode, false);
}

bool UinputKeyboard::write(std::uint32_t keyCode, bool down) {
  if (ledger_) ledger_->record(keyCode, down);
  return device_->write(keyCode, down);
}

}  // namespace platform::input::evdev
