#include "whisper/decoding/decoding_state.h"

#include <algorithm>

#include "platform/ml/ml_multi_array.h"

namespace larkspur {

DecodingInputs::DecodingInputs(std::vector<std::int64_t> initialPrompt, MultiArray inputIds,
                               MultiArray cacheLength, MultiArray keyCache, MultiArray valueCache,
                               MultiArray alignmentWeights, MultiArray kvCacheUpdateMask,
                               MultiArray decoderKeyPaddingMask, MultiArray prefillKeyCache,
                               MultiArray prefillValueCache)
    : initialPrompt(std::move(initialPrompt)),
      inputIds(std::move(inputIds)),
      cacheLength(std::move(cacheLength)),
      keyCache(std::move(keyCache)),
      valueCache(std::move(valueCache)),
      alignmentWeights(std::move(alignmentWeights)),
      kvCacheUpdateMask(std::move(kvCacheUpdateMask)),
      decoderKeyPaddingMask(std::move(decoderKeyPaddingMask)),
      prefillKeyCache(std::move(prefillKeyCache)),
      prefillValueCache(std::move(prefillValueCache)) {}

void DecodingInputs::reset(std::int64_t prefilledCacheSize, std::int64_t maxTokenContext) {
  const std::int64_t positions =
      std::min(kvCacheUpdateMask->shape().back(), decoderKeyPaddingMask->shape().back());
  const std::int64_t n = std::clamp<std::int64_t>(maxTokenContext, 0, positions);
  const std::int64_t p = std::max<std::int64_t>(prefilledCacheSize, 0);
  cacheLength->setValue(0, static_cast<double>(p));
  const auto at = [](std::int64_t c) { return std::vector<std::int64_t>{0, c}; };
  for (std::int64_t c = 0; c < n; ++c) {
    if (c <= p) {
      decoderKeyPaddingMask->setValue(at(c), 0);
      if (c >= 1) kvCacheUpdateMask->setValue(at(c - 1), 0);
      kvCacheUpdateMask->setValue(at(c), 1);
    } else {
      decoderKeyPaddingMask->setValue(at(c), -10000);
      kvCacheUpdateMask->setValue(at(c), 0);
    }
  }
}

std::optional<DecodingFallback> DecodingFallback::judge(const DecodingOptions& options,
                                                        bool isFirstTokenLogProbTooLow,
                                                        float noSpeechProb, float compressionRatio,
                                                        float avgLogProb) {
  if (isFirstTokenLogProbTooLow) return DecodingFallback{true, "firstTokenLogProbThreshold"};
  if (options.noSpeechThreshold && noSpeechProb > *options.noSpeechThreshold) {
    return DecodingFallback{false, "silence"};
  }
  if (options.compressionRatioThreshold && compressionRatio > *options.compressionRatioThreshold) {
    return DecodingFallback{true, "compressionRatioThreshold"};
  }
  if (options.logProbThreshold && avgLogProb < *options.logProbThreshold) {
    return DecodingFallback{true, "logProbThreshold"};
  }
  return std::nullopt;
}

}  // namespace larkspur
