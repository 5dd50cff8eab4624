#pragma once

#include <filesystem>

namespace platform::audio::testing {

// A 44.1 kHz stereo WAV file: three seconds of a 440 Hz tone at 0.3, then one of silence. A
// recording to transcribe that needs no speech synthesizer.
std::filesystem::path writeToneFile(const std::filesystem::path& file);

}  // namespace platform::audio::testing
