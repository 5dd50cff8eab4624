#include <algorithm>
#include <string>
#include <vector>

#include "platform/ml/ml_multi_array.h"
#include "whisper/core/logging.h"
#include "whisper/core/whisper_error.h"
#include "whisper/decoding/constants.h"
#include "whisper/decoding/decoding_clock.h"
#include "whisper/decoding/logits_filters.h"
#include "whisper/decoding/text_decoder.h"
#include "whisper/decoding/token_sampler.h"
#include "whisper/decoding/token_text.h"
#include "whisper/decoding/whisper_tokenizer.h"

namespace larkspur {
namespace {

using ferrowind::Logging;
using ferrowind::WhisperError;
using ferrowind::WhisperErrorKind;

// The step arrays a detection changes, put back when it ends whichever way it ends: with a
// prefilled cache the masks open the prefilled positions, which hold the prompt's language
// token, and a detection that saw them would only find the language it was told.
class DetectionStepArrays {
 public:
  explicit DetectionStepArrays(DecodingInputs& inputs)
      : inputs_(inputs),
        inputId_(inputs.inputIds->value(0)),
        cacheLength_(inputs.cacheLength->value(0)),
        updateMask_(valuesOf(*inputs.kvCacheUpdateMask)),
        paddingMask_(valuesOf(*inputs.decoderKeyPaddingMask)) {}
  ~DetectionStepArrays() {
    inputs_.inputIds->setValue(0, inputId_);
    inputs_.cacheLength->setValue(0, cacheLength_);
    for (std::size_t i = 0; i < updateMask_.size(); ++i) {
      inputs_.kvCacheUpdateMask->setValue(static_cast<std::int64_t>(i), updateMask_[i]);
    }
    for (std::size_t i = 0; i < paddingMask_.size(); ++i) {
      inputs_.decoderKeyPaddingMask->setValue(static_cast<std::int64_t>(i), paddingMask_[i]);
    }
  }
  DetectionStepArrays(const DetectionStepArrays&) = delete;
  DetectionStepArrays& operator=(const DetectionStepArrays&) = delete;

  // Only position 0, where the start-of-transcript token goes, is written and seen.
  void openFirstPositionOnly() {
    for (std::size_t i = 0; i < updateMask_.size(); ++i) {
      inputs_.kvCacheUpdateMask->setValue(static_cast<std::int64_t>(i), i == 0 ? 1 : 0);
    }
    for (std::size_t i = 0; i < paddingMask_.size(); ++i) {
      inputs_.decoderKeyPaddingMask->setValue(static_cast<std::int64_t>(i), i == 0 ? 0 : -10000);
    }
  }

 private:
  static std::vector<double> valuesOf(const platform::ml::MLMultiArray& array) {
    std::vector<double> values(static_cast<std::size_t>(array.count()));
    for (std::int64_t i = 0; i < array.count(); ++i)
      values[static_cast<std::size_t>(i)] = array.value(i);
    return values;
  }

  DecodingInputs& inputs_;
  double inputId_;
  double cacheLength_;
  std::vector<double> updateMask_;
  std::vector<double> paddingMask_;
};

}  // namespace

DecodingResult TextDecoder::detectLanguage(const MultiArray& encoderOutput, DecodingInputs& inputs,
                                           TokenSampling& sampler, const DecodingOptions&, float,
                                           std::stop_token stop) {
  const auto heldTokenizer = tokenizer_;
  if (!heldTokenizer) {
    throw WhisperError(WhisperErrorKind::tokenizerUnavailable, "Tokenizer is unavailable");
  }
  const auto vocabularySize = logitsSize();
  if (!vocabularySize) {
    throw WhisperError(WhisperErrorKind::modelsUnavailable,
                       "Failed to read logits size from model");
  }
  const WhisperTokenizer& tokenizer = *heldTokenizer;
  const SpecialTokens& special = tokenizer.specialTokens();
  const std::vector<std::int64_t> tokens{special.startOfTranscriptToken};
  const std::vector<float> logProbs{0.0f};
  const auto filter = languageFilter(tokenizer, *vocabularySize);

  DetectionStepArrays stepArrays(inputs);
  stepArrays.openFirstPositionOnly();
  inputs.inputIds->setValue(0, static_cast<double>(special.startOfTranscriptToken));
  inputs.cacheLength->setValue(0, 0);

  const double start = absoluteTimeSeconds();
  Logging::debug("Detecting language...");
  if (!encoderOutput) {
    throw WhisperError(WhisperErrorKind::prepareDecoderInputsFailed, "Input must be MLMultiArray");
  }
  const TextDecoderPrediction prediction =
      predictLogits(inputs.inputIds, inputs.cacheLength, inputs.keyCache, inputs.valueCache,
                    inputs.kvCacheUpdateMask, encoderOutput, inputs.decoderKeyPaddingMask, stop);
  if (!prediction.logits) {
    Logging::error("Unable to decode logits");
    throw WhisperError(WhisperErrorKind::decodingLogitsFailed,
                       "Unable to decode logits from the model output");
  }
  const double predictionTime = secondsSince(start);
  filter->filterLogits(*prediction.logits, tokens);

  const double samplingStart = absoluteTimeSeconds();
  const SamplingResult sampled = sampler.update(tokens, *prediction.logits, logProbs);
  const double samplingTime = secondsSince(samplingStart);

  DecodingResult result;
  const auto& languageTokens = tokenizer.allLanguageTokens();
  for (std::size_t k = 0; k < sampled.tokens.size(); ++k) {
    if (languageTokens.contains(sampled.tokens[k])) {
      result.languageProbs[specialTokenContent(tokenizer, sampled.tokens[k])] = sampled.logProbs[k];
    }
  }
  result.language = specialTokenContent(tokenizer, sampled.tokens.back());
  if (!Constants::languageCodes().contains(result.language)) {
    Logging::error("Detected language", result.language, "is not supported, defaulting to", "en");
    result.language = "en";
  } else {
    Logging::debug("Detected language:", result.language);
  }
  TranscriptionTimings timings;
  timings.decodingPredictions = predictionTime;
  timings.decodingSampling = samplingTime;
  result.timings = timings;
  return result;
}

}  // namespace larkspur
