#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/audio/audio_device.h"

namespace platform::audio {
class AudioSystem;
}

namespace sayl {

// An audio device as the settings store it and the pickers show it. A monitor source (what an
// output plays, recorded back) is no microphone and never counts as an input here. Every
// operation asks the sound server afresh, never throws, and counts a failed read as no device.
struct AudioDevice {
  using System = platform::audio::AudioSystem;
  using DeviceId = platform::audio::DeviceId;
  using Scope = platform::audio::DeviceScope;

  std::string uid;
  std::string name;

  friend bool operator==(const AudioDevice&, const AudioDevice&) = default;

  // The devices with channels in the scope that have a uid and a name, in the server's order.
  static std::vector<AudioDevice> devices(System& system, Scope scope);
  static std::optional<std::string> defaultInputDeviceName(System& system);
  static std::optional<std::string> defaultOutputDeviceName(System& system);
  // The device with exactly this uid, when it has channels in the scope.
  static std::optional<DeviceId> deviceID(System& system, const std::string& uid, Scope scope);
  static bool isBluetooth(System& system, DeviceId device);
  // The first built-in device with input channels.
  static std::optional<DeviceId> builtInInputDeviceID(System& system);
  // The devices with channels in the scope, in the server's order.
  static std::vector<DeviceId> deviceIDs(System& system, Scope scope);
};

}  // namespace sayl
