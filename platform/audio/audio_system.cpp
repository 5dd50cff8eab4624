#include "platform/audio/audio_system.h"

namespace platform::audio {

std::vector<DeviceInfo> AudioSystem::devices(DeviceScope scope) {
  std::vector<DeviceInfo> result;
  for (DeviceInfo& info : devices()) {
    if (info.hasChannels(scope)) result.push_back(std::move(info));
  }
  return result;
}

std::optional<DeviceId> AudioSystem::deviceID(const std::string& uid, DeviceScope scope) {
  for (const DeviceInfo& info : devices()) {
    if (info.uid == uid && info.hasChannels(scope)) return info.id;
  }
  return std::nullopt;
}

std::optional<DeviceInfo> AudioSystem::defaultDeviceInfo(DeviceScope scope) {
  const std::optional<DeviceId> id = defaultDevice(scope);
  if (!id) return std::nullopt;
  return device(*id);
}

}  // namespace platform::audio
