#include "engine/asr/streaming/streaming_asr_utils.h"

#include <algorithm>

#include "engine/asr/streaming/tokenizer.h"
#include "engine/foundation/audio_converter.h"

namespace corvane {

void StreamingAsrUtils::appendConverted(const platform::audio::PcmBuffer& buffer,
                                        const AudioConverter& converter,
                                        std::vector<float>& samples) {
  const std::vector<float> converted = converter.resampleBuffer(buffer);
  samples.insert(samples.end(), converted.begin(), converted.end());
}

void StreamingAsrUtils::clearState(std::vector<float>& first, std::vector<int>& second,
                                   int& counter) {
  first.clear();
  second.clear();
  counter = 0;
}

bool StreamingAsrUtils::flushPadded(std::vector<float>& samples, std::size_t windowLength,
                                    const std::function<void(std::span<const float>)>& window) {
  if (samples.empty()) return false;
  if (samples.size() >= windowLength) {
    window(std::span<const float>(samples).first(windowLength));
  } else {
    std::vector<float> padded(windowLength, 0.0f);
    std::copy(samples.begin(), samples.end(), padded.begin());
    window(padded);
  }
  samples.clear();
  return true;
}

std::string StreamingAsrUtils::tokensToText(std::span<const int> ids, const Tokenizer& vocabulary) {
  return vocabulary.decode(ids);
}

}  // namespace corvane
