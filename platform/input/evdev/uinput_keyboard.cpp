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

const log::Logger& syntheticKeyboardLogger() {
  static const log::Logger instance(std::string(log::kAppSubsystem), "SyntheticKeyboard");
  return instance;
}

}  // namespace

std::unique_ptr<UinputKeyboard> UinputKeyboard::open(std::optional<XkbKeymap> keymap,
                                                     std::shared_ptr<SyntheticEventLedger> ledger) {
  const int fd = ::open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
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
  return std::unique_ptr<UinputKeyboard>(
      new UinputKeyboard(fd, device, std::move(keymap), std::move(ledger)));
}

UinputKeyboard::UinputKeyboard(int fd, libevdev_uinput* device, std::optional<XkbKeymap> keymap,
                               std::shared_ptr<SyntheticEventLedger> ledger)
    : fd_(fd), device_(device), keymap_(std::move(keymap)), ledger_(std::move(ledger)) {}

UinputKeyboard::~UinputKeyboard() {
  libevdev_uinput_destroy(device_);
  close(fd_);
}

bool UinputKeyboard::postKeys(std::span<const KeyStroke> strokes) {
  for (const KeyStroke& stroke : strokes) {
    if (!write(stroke.keyCode, stroke.down)) return false;
  }
  return true;
}

// KEY_UNKNOWN has no symbol in the keymaps compositors use.
bool UinputKeyboard::postNeutralKeyTap() {
  return write(KEY_UNKNOWN, true) && write(KEY_UNKNOWN, false);
}

bool UinputKeyboard::typeText(std::string_view text) {
  if (!keymap_) return false;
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
  for (const XkbKeymap::Position& position : positions) {
    const bool shift = position.level == 1;
    if ((shift && !write(KEY_LEFTSHIFT, true)) || !write(position.keyCode, true) ||
        !write(position.keyCode, false) || (shift && !write(KEY_LEFTSHIFT, false))) {
      return false;
    }
  }
  return true;
}

bool UinputKeyboard::write(std::uint32_t keyCode, bool down) {
  if (ledger_) ledger_->record(keyCode, down);
  return libevdev_uinput_write_event(device_, EV_KEY, keyCode, down ? 1 : 0) == 0 &&
         libevdev_uinput_write_event(device_, EV_SYN, SYN_REPORT, 0) == 0;
}

}  // namespace platform::input::evdev
