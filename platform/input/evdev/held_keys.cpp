#include "platform/input/evdev/held_keys.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <filesystem>
#include <functional>

namespace platform::input::evdev {
namespace {

constexpr std::array<std::uint32_t, 8> kModifierKeys{KEY_LEFTSHIFT, KEY_RIGHTSHIFT, KEY_LEFTCTRL,
                                                     KEY_RIGHTCTRL, KEY_LEFTALT,    KEY_RIGHTALT,
                                                     KEY_LEFTMETA,  KEY_RIGHTMETA};

constexpr std::size_t kLongBits = sizeof(unsigned long) * CHAR_BIT;

bool bitSet(const unsigned long* bits, unsigned bit) {
  return (bits[bit / kLongBits] >> (bit % kLongBits)) & 1UL;
}

// Calls `visit` with an open descriptor of every readable event device in `folder` but ours.
void forEachOtherDevice(const std::string& folder, const std::string& ownDeviceName,
                        const std::function<void(int)>& visit) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (!entry.path().filename().string().starts_with("event")) continue;
    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    std::array<char, 256> name{};
    if (ioctl(fd, EVIOCGNAME(name.size() - 1), name.data()) >= 0 && ownDeviceName != name.data()) {
      visit(fd);
    }
    close(fd);
  }
}

}  // namespace

DeviceHeldKeys::DeviceHeldKeys(std::string folder, std::string ownDeviceName)
    : folder_(std::move(folder)), ownDeviceName_(std::move(ownDeviceName)) {}

std::vector<std::uint32_t> DeviceHeldKeys::heldModifiers() {
  std::vector<std::uint32_t> held;
  forEachOtherDevice(folder_, ownDeviceName_, [&](int fd) {
    std::array<unsigned long, KEY_CNT / kLongBits + 1> keys{};
    if (ioctl(fd, EVIOCGKEY(sizeof(keys)), keys.data()) < 0) return;
    for (std::uint32_t key : kModifierKeys) {
      if (bitSet(keys.data(), key) && std::find(held.begin(), held.end(), key) == held.end()) {
        held.push_back(key);
      }
    }
  });
  return held;
}

bool DeviceHeldKeys::capsLockOn() {
  bool on = false;
  forEachOtherDevice(folder_, ownDeviceName_, [&](int fd) {
    std::array<unsigned long, LED_CNT / kLongBits + 1> leds{};
    if (ioctl(fd, EVIOCGLED(sizeof(leds)), leds.data()) >= 0 && bitSet(leds.data(), LED_CAPSL)) {
      on = true;
    }
  });
  return on;
}

}  // namespace platform::input::evdev
