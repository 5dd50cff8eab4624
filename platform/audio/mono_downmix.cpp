#include "platform/audio/mono_downmix.h"

#include <algorithm>
#include <stdexcept>

namespace platform::audio {

void downmixToMono(const PcmBuffer& input, std::span<float> mono) {
  const std::uint32_t frames = input.frameLength();
  if (mono.size() < frames) throw std::invalid_argument("downmixToMono: output too short");
  const std::uint32_t channels = input.channelCount();
  const float* first = input.channelData(0);
  std::copy(first, first + frames, mono.begin());
  if (channels == 1) return;
  for (std::uint32_t c = 1; c < channels; ++c) {
    const float* plane = input.channelData(c);
    for (std::uint32_t i = 0; i < frames; ++i) mono[i] += plane[i];
  }
  const float scale = 1.0f / static_cast<float>(channels);
  for (std::uint32_t i = 0; i < frames; ++i) mono[i] *= scale;
}

std::vector<float> downmixToMono(const PcmBuffer& input) {
  std::vector<float> mono(input.frameLength());
  downmixToMono(input, mono);
  return mono;
}

}  // namespace platform::audio
