#include "app/audio/capture_device.h"

#include "app/audio/audio_device.h"
#include "platform/audio/audio_system.h"
#include "platform/store/user_defaults.h"

namespace sayl {
namespace {

using platform::audio::DeviceId;
using platform::audio::DeviceScope;

constexpr const char* inputDeviceKey = "audioInputDeviceUID";
constexpr const char* avoidBluetoothKey = "avoidBluetoothMicrophone";
constexpr const char* lastWiredKey = "lastWiredDefaultInputUID";

bool avoidsBluetooth(const platform::store::UserDefaults& defaults) {
  return defaults.contains(avoidBluetoothKey) ? defaults.boolForKey(avoidBluetoothKey) : true;
}

// The system default input. A monitor default (what the server falls back to when it has no
// microphone) is no microphone: the first real input stands in for it, if there is one.
std::optional<DeviceId> defaultInput(platform::audio::AudioSystem& system) {
  const auto info = system.defaultDeviceInfo(DeviceScope::input);
  if (!info || info->id == 0) return std::nullopt;
  if (!info->isMonitor) return info->id;
  const auto inputs = AudioDevice::deviceIDs(system, DeviceScope::input);
  if (inputs.empty()) return std::nullopt;
  return inputs.front();
}

}  // namespace

std::optional<DeviceId> resolveCaptureDevice(platform::audio::AudioSystem& system,
                                             platform::store::UserDefaults& defaults) {
  if (const auto picked = defaults.stringForKey(inputDeviceKey)) {
    if (const auto device = AudioDevice::deviceID(system, *picked, DeviceScope::input))
      return device;
  }
  const auto fallback = defaultInput(system);
  if (!fallback) return std::nullopt;

  if (AudioDevice::isBluetooth(system, *fallback)) {
    if (!avoidsBluetooth(defaults)) return fallback;
    if (const auto wired = defaults.stringForKey(lastWiredKey)) {
      if (const auto device = AudioDevice::deviceID(system, *wired, DeviceScope::input))
        return device;
    }
    if (const auto builtIn = AudioDevice::builtInInputDeviceID(system)) return builtIn;
    return fallback;
  }

  const auto info = system.device(*fallback);
  const std::optional<std::string> uid =
      info && !info->uid.empty() ? std::optional(info->uid) : std::nullopt;
  if (uid != defaults.stringForKey(lastWiredKey)) {
    if (uid) {
      defaults.set(lastWiredKey, *uid);
    } else {
      defaults.remove(lastWiredKey);
    }
  }
  return fallback;
}

std::string describeDevice(platform::audio::AudioSystem& system, DeviceId device) {
  const auto info = system.device(device);
  std::string label = info && !info->name.empty() ? info->name : "device " + std::to_string(device);
  if (info && info->isBluetooth) label += ", Bluetooth";
  return label;
}

std::string deviceSummary(platform::audio::AudioSystem& system,
                          platform::store::UserDefaults& defaults) {
  const auto defaultName = AudioDevice::defaultInputDeviceName(system);
  const auto inputs = AudioDevice::devices(system, DeviceScope::input).size();
  const auto capture = resolveCaptureDevice(system, defaults);
  return "defaultDevice=" + defaultName.value_or("nil") +
         " inputDevices=" + std::to_string(inputs) +
         " captureDevice=" + (capture ? describeDevice(system, *capture) : std::string("nil"));
}

}  // namespace sayl
