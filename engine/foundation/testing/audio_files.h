#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/audio/audio_file.h"
#include "platform/audio/pcm_buffer.h"

namespace corvane::testing {

// A float WAV file whose channel c at frame i holds `sample(c, i)`.
inline void writeWav(const std::filesystem::path& path, double sampleRate, std::uint32_t channels,
                     std::uint32_t frames,
                     const std::function<float(std::uint32_t, std::uint32_t)>& sample) {
  platform::audio::AudioFileWriter writer(path, {sampleRate, channels});
  constexpr std::uint32_t kBlock = 65536;
  platform::audio::PcmBuffer block(writer.processingFormat(), kBlock);
  for (std::uint32_t start = 0; start < frames; start += kBlock) {
    const std::uint32_t count = std::min(kBlock, frames - start);
    for (std::uint32_t c = 0; c < channels; ++c) {
      for (std::uint32_t i = 0; i < count; ++i) block.channelData(c)[i] = sample(c, start + i);
    }
    block.setFrameLength(count);
    writer.write(block);
  }
  writer.close();
}

// A tone mix that stays well inside the band of every rate the tests use.
inline float testSignal(std::uint32_t channel, std::uint32_t frame, double sampleRate) {
  const double t = frame / sampleRate;
  const double pi = 3.141592653589793;
  return static_cast<float>(0.3 * std::sin(2 * pi * (220 + 110 * channel) * t) +
                            0.2 * std::sin(2 * pi * 1375 * t + channel) +
                            0.1 * std::sin(2 * pi * 3100 * t));
}

// Reads a mono or multichannel file's first channel.
inline std::vector<float> readFirstChannel(const std::filesystem::path& path) {
  const auto buffer = platform::audio::AudioFileReader::readAll(path);
  const auto samples = buffer->samples(0);
  return {samples.begin(), samples.end()};
}

}  // namespace corvane::testing
