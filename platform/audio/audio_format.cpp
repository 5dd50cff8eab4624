#include "platform/audio/audio_format.h"

#include <cstdio>

namespace platform::audio {

std::string AudioFormat::description() const {
  char text[96];
  std::snprintf(text, sizeof text, "%u ch, %.0f Hz, Float32, non-interleaved", channelCount,
                sampleRate);
  return text;
}

FormatRef makeFormat(double sampleRate, std::uint32_t channelCount) {
  const AudioFormat format{sampleRate, channelCount};
  if (!format.isValid()) return nullptr;
  return std::make_shared<const AudioFormat>(format);
}

}  // namespace platform::audio
