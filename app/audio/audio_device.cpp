#include "app/audio/audio_device.h"

#include "platform/audio/audio_system.h"

namespace sayl {

using platform::audio::DeviceInfo;

namespace {

bool hasChannelsIn(const DeviceInfo& info, AudioDevice::Scope scope) {
  if (scope == AudioDevice::Scope::input && info.isMonitor) return false;
  return info.hasChannels(scope);
}

std::optional<std::string> defaultDeviceName(AudioDevice::System& system,
                                             AudioDevice::Scope scope) {
  const auto device = system.defaultDeviceInfo(scope);
  if (!device || device->id == 0 || device->name.empty()) return std::nullopt;
  if (scope == AudioDevice::Scope::input && device->isMonitor) return std::nullopt;
  return device->name;
}

}  // namespace

std::vector<AudioDevice> AudioDevice::devices(System& system, Scope scope) {
  std::vector<AudioDevice> listed;
  for (const auto& info : system.devices()) {
    if (!hasChannelsIn(info, scope) || info.uid.empty() || info.name.empty()) continue;
    listed.push_back(AudioDevice{info.uid, info.name});
  }
  return listed;
}

std::optional<std::string> AudioDevice::defaultInputDeviceName(System& system) {
  return defaultDeviceName(system, Scope::input);
}

std::optional<std::string> AudioDevice::defaultOutputDeviceName(System& system) {
  return defaultDeviceName(system, Scope::output);
}

std::optional<AudioDevice::DeviceId> AudioDevice::deviceID(System& system, const std::string& uid,
                                                           Scope scope) {
  for (const auto& info : system.devices()) {
    if (info.uid == uid && hasChannelsIn(info, scope)) return info.id;
  }
  return std::nullopt;
}

bool AudioDevice::isBluetooth(System& system, DeviceId device) {
  const auto info = system.device(device);
  return info && info->isBluetooth;
}

std::optional<AudioDevice::DeviceId> AudioDevice::builtInInputDeviceID(System& system) {
  for (const auto& info : system.devices()) {
    if (info.isBuiltIn && hasChannelsIn(info, Scope::input)) return info.id;
  }
  return std::nullopt;
}

std::vector<AudioDevice::DeviceId> AudioDevice::deviceIDs(System& system, Scope scope) {
  std::vector<DeviceId> ids;
  for (const auto& info : system.devices()) {
    if (hasChannelsIn(info, scope)) ids.push_back(info.id);
  }
  return ids;
}

}  // namespace sayl
