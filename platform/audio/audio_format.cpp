#include "platform/audio/audio_format.h"

#include "platform/text/number_text.h"

namespace platform::audio {

std::string AudioFormat::description() const {
  return text::integerText(channelCount) + " ch, " + text::fixedPointText(sampleRate, 0) +
         " Hz, Float32, non-interleaved";
}

FormatRef makeFormat(double sampleRate, std::uint32_t channelCount) {
  const AudioFormat format{sampleRate, channelCount};
  if (!format.isValid()) return nullptr;
  return std::make_shared<const AudioFormat>(format);
}

}  // namespace platform::audio
