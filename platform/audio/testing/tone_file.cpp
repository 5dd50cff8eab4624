#include "platform/audio/testing/tone_file.h"

#include <cmath>
#include <cstdint>
#include <numbers>

#include "platform/audio/audio_file.h"
#include "platform/audio/pcm_buffer.h"

namespace platform::audio::testing {

std::filesystem::path writeToneFile(const std::filesystem::path& file) {
  constexpr std::uint32_t rate = 44100;
  AudioFileWriter writer(file, {.sampleRate = rate, .channelCount = 2});
  constexpr std::uint32_t frames = rate * 4;
  auto buffer = PcmBuffer::make(writer.processingFormat(), frames);
  buffer->setFrameLength(frames);
  for (std::uint32_t i = 0; i < frames; ++i) {
    const float sample =
        i < rate * 3 ? 0.3f * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * i / rate))
                     : 0.0f;
    buffer->channelData(0)[i] = sample;
    buffer->channelData(1)[i] = sample;
  }
  writer.write(*buffer);
  writer.close();
  return file;
}

}  // namespace platform::audio::testing
