#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/audio/audio_device.h"

namespace sayl {

// One choice of a device picker: its label, and the uid it stores (none: the system default).
struct DeviceOption {
  std::string label;
  std::optional<std::string> uid;

  friend bool operator==(const DeviceOption&, const DeviceOption&) = default;
};

// The system default first (named when its name is known), then every device in order, and
// the stored choice as "Unavailable Device" when no listed device has exactly its uid, so the
// picker can still show it.
std::vector<DeviceOption> deviceOptions(const std::vector<AudioDevice>& devices,
                                        const std::optional<std::string>& defaultDeviceName,
                                        const std::optional<std::string>& selection);

// The stored input uid when no listed device has it; none when nothing is stored.
std::optional<std::string> missingInputDeviceUID(const std::optional<std::string>& selection,
                                                 const std::vector<AudioDevice>& devices);

}  // namespace sayl
