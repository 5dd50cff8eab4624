#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/audio/audio_system.h"

namespace platform::audio {

struct PulseAudioOptions {
  // The server address ("unix:/run/user/1000/pulse/native"); empty uses libpulse's own choice
  // (PULSE_SERVER, then the session's server). Works on PipeWire through pipewire-pulse.
  std::string server;
  std::string applicationName = "Sayl";
  std::chrono::milliseconds connectTimeout{5000};
  // How long a query waits for the server before it counts as no answer.
  std::chrono::milliseconds queryTimeout{2000};
};

// The sound server through libpulse's threaded main loop. Throws AudioError (serverUnavailable)
// when no server answers within the connect timeout.
std::unique_ptr<AudioSystem> makePulseAudioSystem(const PulseAudioOptions& options = {});

}  // namespace platform::audio
