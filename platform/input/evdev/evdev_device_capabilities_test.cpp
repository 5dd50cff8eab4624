#include "platform/input/evdev/evdev_device_capabilities.h"

#include <gtest/gtest.h>
#include <libevdev/libevdev.h>
#include <linux/input-event-codes.h>

#include <memory>
#include <ostream>
#include <vector>

namespace platform::input::evdev {
namespace {

struct DeviceCase {
  const char* name;
  std::vector<unsigned> keyCodes;
  bool listenedTo;
  bool fnKey;

  friend void PrintTo(const DeviceCase& c, std::ostream* out) { *out << c.name; }
};

// A device described in memory, without the kernel: what it reports is all these checks read.
std::unique_ptr<libevdev, decltype(&libevdev_free)> describedDevice(
    const std::vector<unsigned>& keyCodes) {
  std::unique_ptr<libevdev, decltype(&libevdev_free)> device(libevdev_new(), &libevdev_free);
  libevdev_enable_event_type(device.get(), EV_KEY);
  for (unsigned code : keyCodes) libevdev_enable_event_code(device.get(), EV_KEY, code, nullptr);
  return device;
}

class EvdevDeviceCapabilitiesTest : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(EvdevDeviceCapabilitiesTest, KeyboardsMiceAndFnKeyDevicesAreRead) {
  const DeviceCase& test = GetParam();
  const auto device = describedDevice(test.keyCodes);
  EXPECT_EQ(isListenedTo(device.get()), test.listenedTo);
  EXPECT_EQ(reportsFnKey(device.get()), test.fnKey);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EvdevDeviceCapabilitiesTest,
    ::testing::Values(DeviceCase{"Keyboard", {KEY_A, KEY_Z, KEY_RIGHTALT}, true, false},
                      DeviceCase{"KeyboardWithFnKey", {KEY_A, KEY_Z, KEY_FN}, true, true},
                      // A laptop's fn key may come from a hot-key device that has no letters.
                      DeviceCase{"FnKeyDeviceBesideTheKeyboard",
                                 {KEY_FN, KEY_FN_F1, KEY_BRIGHTNESSUP},
                                 true,
                                 true},
                      DeviceCase{"Mouse", {BTN_LEFT, BTN_RIGHT}, true, false},
                      DeviceCase{"PowerButton", {KEY_POWER}, false, false},
                      DeviceCase{"Joystick", {BTN_TRIGGER, BTN_THUMB}, false, false}),
    [](const ::testing::TestParamInfo<DeviceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform::input::evdev
