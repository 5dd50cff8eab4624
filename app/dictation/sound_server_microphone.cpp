#include "app/dictation/sound_server_microphone.h"

#include "app/audio/audio_device.h"

namespace sayl {

platform::desktop::RecordPermission SoundServerMicrophonePermission::recordPermission() {
  return AudioDevice::devices(audio_, AudioDevice::Scope::input).empty()
             ? platform::desktop::RecordPermission::denied
             : platform::desktop::RecordPermission::granted;
}

}  // namespace sayl
