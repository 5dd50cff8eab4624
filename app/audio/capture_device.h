#pragma once

#include <optional>
#include <string>

#include "platform/audio/audio_device.h"

namespace platform::audio {
class AudioSystem;
}
namespace platform::store {
class UserDefaults;
}

namespace sayl {

// The input a recording captures from, decided afresh at every call: the device the user picked
// ("audioInputDeviceUID") while it is connected, even a Bluetooth one; else the system default
// input. A Bluetooth default gives way, while "avoidBluetoothMicrophone" is on (the default), to
// the last wired default input still connected ("lastWiredDefaultInputUID", which this choice
// keeps up to date) or else the first built-in input: recording through a headset's microphone
// switches the headset into call mode. None when there is no input at all.
std::optional<platform::audio::DeviceId> resolveCaptureDevice(
    platform::audio::AudioSystem& system, platform::store::UserDefaults& defaults);

// "<name>" or "device <id>", then ", Bluetooth" for a Bluetooth device.
std::string describeDevice(platform::audio::AudioSystem& system, platform::audio::DeviceId device);

// "defaultDevice=<name|nil> inputDevices=<n> captureDevice=<label|nil>". Runs the full capture
// choice, so it may update "lastWiredDefaultInputUID".
std::string deviceSummary(platform::audio::AudioSystem& system,
                          platform::store::UserDefaults& defaults);

}  // namespace sayl
