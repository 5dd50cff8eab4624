#pragma once

#include <memory>
#include <vector>

#include "engine/asr/offline/cohere/cohere_asr_config.h"

namespace platform::ml {
class MLModel;
class MLMultiArray;
}  // namespace platform::ml

namespace corvane {

// Greedy decoding over a decoder that computes one position per prediction and hands its 8
// layers' key/value caches back as outputs: the language prompt is forced, then each step takes
// the largest logit after the repetition penalty and the no-repeat n-gram ban, until the end id,
// `maxNewTokens` ids, or the 108th position (which leaves room for 99 ids). The caches and masks
// are of the type the decoder declares for "k_cache_0" (float16 when it declares none).
// Throws CohereAsrError(decodingFailed) for a missing or unreadable output, the runtime's error
// for a failed prediction.
std::vector<int> cohereDecode(
    const std::shared_ptr<platform::ml::MLMultiArray>& encoderHiddenStates, int encoderValidLength,
    CohereAsrConfig::Language language, int maxNewTokens, int noRepeatNgramSize,
    const platform::ml::MLModel& decoder, float repetitionPenalty, bool fixedLengthMask);

}  // namespace corvane
