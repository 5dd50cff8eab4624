#include "whisper/core/device_information.h"

#include <fnmatch.h>

#include <cmath>
#include <set>

#include "platform/files/read_file.h"

namespace ferrowind {

namespace {

// One "key : value" line of /proc/cpuinfo; the first processor's value.
std::string cpuInfoValue(std::string_view cpuInfo, std::string_view key) {
  std::size_t at = 0;
  while (at < cpuInfo.size()) {
    std::size_t end = cpuInfo.find('\n', at);
    if (end == std::string_view::npos) end = cpuInfo.size();
    const std::string_view line = cpuInfo.substr(at, end - at);
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      std::string_view name = line.substr(0, colon);
      while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
      if (name == key) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        return std::string(value);
      }
    }
    at = end + 1;
  }
  return {};
}

std::string trimmedLine(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

DeviceInformation DeviceInformation::parse(std::string_view cpuInfo,
                                           std::string_view dmiProductName) {
  DeviceInformation info;
  info.cpuBrandString = cpuInfoValue(cpuInfo, "model name");
  info.cpuCoreCount = cpuInfoValue(cpuInfo, "cpu cores");
  info.cpuVendor = cpuInfoValue(cpuInfo, "vendor_id");
  info.cpuFamily = cpuInfoValue(cpuInfo, "cpu family");
  std::size_t processors = 0;
  for (std::size_t at = cpuInfo.find("processor"); at != std::string_view::npos;
       at = cpuInfo.find("processor", at + 1)) {
    if (at == 0 || cpuInfo[at - 1] == '\n') ++processors;
  }
  if (processors > 0) info.cpuThreadCount = std::to_string(processors);
  info.hardwareModelName = trimmedLine(dmiProductName);
  return info;
}

const DeviceInformation& DeviceInformation::current() {
  static const DeviceInformation information =
      parse(platform::files::readWholeFile("/proc/cpuinfo").value_or(""),
            platform::files::readWholeFile("/sys/class/dmi/id/product_name").value_or(""));
  return information;
}

std::vector<std::string> filterByGlob(const std::string& pattern,
                                      const std::vector<std::string>& names) {
  std::vector<std::string> matching;
  for (const std::string& name : names) {
    if (fnmatch(pattern.c_str(), name.c_str(), 0) == 0) matching.push_back(name);
  }
  return matching;
}

float roundedToDecimalPlaces(float value, int places) {
  const float scale = std::pow(10.0f, static_cast<float>(places));
  return std::round(value * scale) / scale;
}

}  // namespace ferrowind
