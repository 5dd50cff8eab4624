#pragma once

#include <sndfile.h>

#include "platform/audio/audio_file.h"

namespace platform::audio {

// The layout of every WAV file the audio layer writes, to disk or to memory: the settings'
// rate, channels and encoding in a plain RIFF/WAVE file.
SF_INFO wavInfo(const AudioFileSettings& settings);

// Leaves out the PEAK chunk, so the header stays fixed-size and "data" is the last chunk, and
// clips samples beyond ±1 instead of wrapping them around in 16-bit files.
void setWavWriterOptions(SNDFILE* file);

}  // namespace platform::audio
