#pragma once

#include <cstdint>
#include <string>

namespace platform::audio {

// Identifies a device of the sound server for as long as it exists; 0 means no device. A source
// (input) and a sink (output) are different devices.
using DeviceId = std::uint32_t;

enum class DeviceScope { input, output };

struct DeviceInfo {
  DeviceId id = 0;
  std::string uid;   // stable across runs: the server's name of the device, what settings store
  std::string name;  // the display name
  std::uint32_t inputChannels = 0;
  std::uint32_t outputChannels = 0;
  double nominalSampleRate = 0;
  bool isBluetooth = false;  // device.bus "bluetooth" or device.api "bluez"
  bool isBuiltIn = false;    // device.form_factor "internal", never a monitor
  bool isMonitor = false;    // a source that records what a sink plays

  std::uint32_t channels(DeviceScope scope) const {
    return scope == DeviceScope::input ? inputChannels : outputChannels;
  }
  bool hasChannels(DeviceScope scope) const { return channels(scope) > 0; }

  friend bool operator==(const DeviceInfo&, const DeviceInfo&) = default;
};

// A change of the server's devices. `device` is 0 for changes of a default.
struct DeviceEvent {
  enum class Kind {
    added,
    removed,
    changed,  // sample rate, channel layout or properties of `device`
    defaultInputChanged,
    defaultOutputChanged,
  };
  Kind kind = Kind::changed;
  DeviceId device = 0;

  friend bool operator==(const DeviceEvent&, const DeviceEvent&) = default;
};

}  // namespace platform::audio
