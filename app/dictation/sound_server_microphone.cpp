#include "app/dictation/sound_server_microphone.h"

#include "app/audio/audio_device.h"
#include "platform/audio/audio_system.h"

namespace sayl {

platform::desktop::RecordPermission SoundServerMicrophonePermission::recordPermission() {
  return AudioDevice::devices(audio_, AudioDevice::Scope::input).empty()
             ? platform::desktop::RecordPermission::denied
             : platform::desktop::RecordPermission::granted;
}

bool SoundServerMicrophonePermission::soundServerReachable() { return audio_.serverReachable(); }

}  // namespace sayl
