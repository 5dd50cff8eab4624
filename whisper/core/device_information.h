#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ferrowind {

// What the machine says about itself, read once: the processor from /proc/cpuinfo and the
// hardware model from the firmware's DMI table. Empty where the machine does not tell.
struct DeviceInformation {
  std::string cpuBrandString;
  std::string cpuCoreCount;
  std::string cpuThreadCount;
  std::string cpuVendor;
  std::string cpuFamily;
  // The identifier the device-support table is matched against.
  std::string hardwareModelName;

  friend bool operator==(const DeviceInformation&, const DeviceInformation&) = default;

  static const DeviceInformation& current();
  // The same values from the text of /proc/cpuinfo and of the DMI product name.
  static DeviceInformation parse(std::string_view cpuInfo, std::string_view dmiProductName);
};

// The names that match a shell glob pattern, in order ("*" matches "/" too).
std::vector<std::string> filterByGlob(const std::string& pattern,
                                      const std::vector<std::string>& names);

// Rounded to `places` decimals, halves away from zero, in single precision.
float roundedToDecimalPlaces(float value, int places);

}  // namespace ferrowind
