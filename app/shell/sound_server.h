#pragma once

#include <memory>

#include "platform/audio/pulse/pulse_audio_system.h"

namespace sayl {

// The session's sound server, or where none answers, one that lists no device, refuses every
// stream and says it cannot be reached: the application still starts, and tells the user what
// is missing instead of not starting.
std::unique_ptr<platform::audio::AudioSystem> connectSoundServer(
    const platform::audio::PulseAudioOptions& options = {});

}  // namespace sayl
