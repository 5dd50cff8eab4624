#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "whisper/decoding/decoding_options.h"
#include "whisper/decoding/transcription_result.h"

namespace platform::ml {
class MLMultiArray;
}

namespace larkspur {

using MultiArray = std::shared_ptr<platform::ml::MLMultiArray>;

// The state of one decoding window: the prompt, the token and position of the current step,
// the key/value caches and the masks that tell the decoder which cache positions are valid and
// which one the step writes. One instance serves a whole transcription.
class DecodingInputs {
 public:
  DecodingInputs(std::vector<std::int64_t> initialPrompt, MultiArray inputIds,
                 MultiArray cacheLength, MultiArray keyCache, MultiArray valueCache,
                 MultiArray alignmentWeights, MultiArray kvCacheUpdateMask,
                 MultiArray decoderKeyPaddingMask, MultiArray prefillKeyCache,
                 MultiArray prefillValueCache);

  // Back to the state right after the prompt prefill: the next step writes at position P and
  // sees positions 0 to P. P and N are held to the masks' length, so options or a prefill
  // that claim more positions than the model has never write past its masks.
  void reset(std::int64_t prefilledCacheSize, std::int64_t maxTokenContext);

  std::vector<std::int64_t> initialPrompt;
  MultiArray inputIds;
  MultiArray cacheLength;
  MultiArray keyCache;
  MultiArray valueCache;
  MultiArray alignmentWeights;
  MultiArray kvCacheUpdateMask;
  MultiArray decoderKeyPaddingMask;
  MultiArray prefillKeyCache;
  MultiArray prefillValueCache;
};

struct DecodingCache {
  MultiArray keyCache;
  MultiArray valueCache;
  MultiArray alignmentWeights;
};

// Whether a window is decoded again at a higher temperature, and why.
struct DecodingFallback {
  bool needsFallback = false;
  std::string fallbackReason;

  // The verdict on a window; none when it is good.
  static std::optional<DecodingFallback> judge(const DecodingOptions& options,
                                               bool isFirstTokenLogProbTooLow, float noSpeechProb,
                                               float compressionRatio, float avgLogProb);

  friend bool operator==(const DecodingFallback&, const DecodingFallback&) = default;
};

struct DecodingResult {
  std::string language;
  std::map<std::string, float> languageProbs;
  std::vector<std::int64_t> tokens;
  std::vector<std::map<std::int64_t, float>> tokenLogProbs;
  std::string text;
  float avgLogProb = 0;
  float noSpeechProb = 0;
  float temperature = 0;
  float compressionRatio = 0;
  std::optional<DecodingCache> cache;
  std::optional<TranscriptionTimings> timings;
  std::optional<DecodingFallback> fallback;

  static DecodingResult emptyResults() { return {}; }
};

struct AudioChunk {
  std::int64_t seekOffsetIndex = 0;
  std::vector<float> audioSamples;
};

}  // namespace larkspur
