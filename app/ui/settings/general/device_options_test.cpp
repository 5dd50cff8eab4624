#include "app/ui/settings/general/device_options.h"

#include <gtest/gtest.h>

namespace sayl {
namespace device_options_test {

const std::vector<AudioDevice> kTwoMicrophones = {{"usb-1", "USB Mic"}, {"hda-2", "Built-in"}};

struct OptionsCase {
  const char* name;
  std::vector<AudioDevice> devices;
  std::optional<std::string> defaultName;
  std::optional<std::string> selection;
  std::vector<DeviceOption> options;
  std::optional<std::string> missing;
};

class DeviceOptions : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(DeviceOptions, ListTheDefaultTheDevicesAndAStoredChoiceThatIsGone) {
  const OptionsCase& c = GetParam();
  EXPECT_EQ(deviceOptions(c.devices, c.defaultName, c.selection), c.options);
  EXPECT_EQ(missingInputDeviceUID(c.selection, c.devices), c.missing);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceOptions,
    ::testing::Values(
        OptionsCase{"NamedDefault",
                    kTwoMicrophones,
                    "USB Mic",
                    std::nullopt,
                    {{"System Default (USB Mic)", std::nullopt},
                     {"USB Mic", "usb-1"},
                     {"Built-in", "hda-2"}},
                    std::nullopt},
        OptionsCase{"EmptyDefaultName",
                    kTwoMicrophones,
                    "",
                    "hda-2",
                    {{"System Default", std::nullopt}, {"USB Mic", "usb-1"}, {"Built-in", "hda-2"}},
                    std::nullopt},
        OptionsCase{"StoredDeviceUnplugged",
                    kTwoMicrophones,
                    std::nullopt,
                    "usb-9",
                    {{"System Default", std::nullopt},
                     {"USB Mic", "usb-1"},
                     {"Built-in", "hda-2"},
                     {"Unavailable Device", "usb-9"}},
                    "usb-9"},
        // The uid is compared exactly, not by case or prefix.
        OptionsCase{"UidComparedExactly",
                    kTwoMicrophones,
                    std::nullopt,
                    "USB-1",
                    {{"System Default", std::nullopt},
                     {"USB Mic", "usb-1"},
                     {"Built-in", "hda-2"},
                     {"Unavailable Device", "USB-1"}},
                    "USB-1"},
        OptionsCase{"NoDevicesYet",
                    {},
                    std::nullopt,
                    "usb-1",
                    {{"System Default", std::nullopt}, {"Unavailable Device", "usb-1"}},
                    "usb-1"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace device_options_test
}  // namespace sayl
