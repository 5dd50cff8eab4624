#pragma once

#include "platform/desktop/microphone_permission.h"

namespace platform::audio {
class AudioSystem;
}

namespace sayl {

// A desktop session asks no permission for the microphone: the sound server is the gate, so
// recording is allowed exactly when the server lists a microphone. A monitor of an output is no
// microphone, and a server that cannot be reached lists nothing. Read afresh at every call, so
// a microphone plugged in or taken away counts at once.
class SoundServerMicrophonePermission final : public platform::desktop::MicrophonePermission {
 public:
  explicit SoundServerMicrophonePermission(platform::audio::AudioSystem& audio) : audio_(audio) {}

  platform::desktop::RecordPermission recordPermission() override;
  bool soundServerReachable() override;

 private:
  platform::audio::AudioSystem& audio_;
};

}  // namespace sayl
