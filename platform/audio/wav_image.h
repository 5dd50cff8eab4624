#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace platform::audio {

// A complete 16-bit PCM mono WAV file image in memory, laid out as AudioFileWriter lays out its
// files. With `normalize`, samples are first divided by their peak magnitude (when above 0);
// each sample is clamped to [-1, 1] and scaled by 32767, dropping the fraction. Throws
// std::invalid_argument when the rate or the data size does not fit the header's 32 bits.
std::vector<std::uint8_t> pcm16WavImage(std::span<const float> samples, double sampleRate,
                                        bool normalize);

}  // namespace platform::audio
