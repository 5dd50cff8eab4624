#include "engine/foundation/asr_constants.h"

#include <cmath>

namespace corvane::ASRConstants {

const std::set<std::string, std::less<>>& sentenceEndingPunctuation() {
  static const std::set<std::string, std::less<>> punctuation{".", "?", "!", "。", "？", "！"};
  return punctuation;
}

int encoderFrameCount(int samples) {
  return static_cast<int>(std::ceil(samples / static_cast<double>(samplesPerEncoderFrame)));
}

int minimumSamples(int sampleRate) { return static_cast<int>(sampleRate * minimumAudioSeconds); }

std::set<int> sentenceEndTokenIds(const std::map<int, std::string>& vocabulary) {
  std::set<int> ids;
  for (const auto& [id, piece] : vocabulary) {
    std::string_view rest = piece;
    if (rest.starts_with(wordBoundaryPrefix)) {
      rest.remove_prefix(wordBoundaryPrefix.size());
    } else if (rest.starts_with(' ')) {
      rest.remove_prefix(1);
    }
    if (sentenceEndingPunctuation().contains(rest)) ids.insert(id);
  }
  return ids;
}

}  // namespace corvane::ASRConstants
