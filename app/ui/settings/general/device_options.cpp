#include "app/ui/settings/general/device_options.h"

#include <algorithm>

namespace sayl {
namespace {

bool listsUid(const std::vector<AudioDevice>& devices, const std::string& uid) {
  return std::any_of(devices.begin(), devices.end(),
                     [&](const AudioDevice& device) { return device.uid == uid; });
}

}  // namespace

std::vector<DeviceOption> deviceOptions(const std::vector<AudioDevice>& devices,
                                        const std::optional<std::string>& defaultDeviceName,
                                        const std::optional<std::string>& selection) {
  std::vector<DeviceOption> options;
  options.push_back({defaultDeviceName && !defaultDeviceName->empty()
                         ? "System Default (" + *defaultDeviceName + ")"
                         : std::string("System Default"),
                     std::nullopt});
  for (const AudioDevice& device : devices) options.push_back({device.name, device.uid});
  if (selection && !listsUid(devices, *selection)) {
    options.push_back({"Unavailable Device", selection});
  }
  return options;
}

std::optional<std::string> missingInputDeviceUID(const std::optional<std::string>& selection,
                                                 const std::vector<AudioDevice>& devices) {
  if (!selection || listsUid(devices, *selection)) return std::nullopt;
  return selection;
}

}  // namespace sayl
