#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/asr/parakeet/asr_manager.h"
#include "engine/asr/parakeet/asr_manager_installed.h"
#include "engine/asr/parakeet/tdt_blank_id.h"
#include "engine/asr/parakeet/tdt_decoder_v3.h"
#include "engine/foundation/asr_error.h"
#include "engine/foundation/ml_array_cache.h"
#include "platform/error/stop_check.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"

namespace corvane {

namespace {

using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLFeatureProvider;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

constexpr int trimmedTailSamples = 3200;
constexpr int trimmedTailFloorSamples = 32000;

int framesFor(int samples) {
  return (samples + AsrManager::samplesPerFrame - 1) / AsrManager::samplesPerFrame;
}

std::string sortedNames(const MLFeatureProvider& provider) {
  const std::set<std::string> names = provider.featureNames();  // ordered already
  std::string joined;
  for (const std::string& name : names) {
    if (!joined.empty()) joined += ", ";
    joined += name;
  }
  return joined;
}

// Hands the pooled audio array back to the pool when the pass ends, however it ends.
class PooledArrayReturn {
 public:
  explicit PooledArrayReturn(std::shared_ptr<MLMultiArray> array) : array_(std::move(array)) {}
  ~PooledArrayReturn() {
    if (array_) MLArrayCache::shared().returnArray(std::move(array_));
  }
  PooledArrayReturn(const PooledArrayReturn&) = delete;
  PooledArrayReturn& operator=(const PooledArrayReturn&) = delete;

 private:
  std::shared_ptr<MLMultiArray> array_;
};

}  // namespace

std::shared_ptr<MLFeatureProvider> AsrManager::preparePreprocessorInput(
    std::span<const float> samples, std::optional<int> actualLength) const {
  const auto count = static_cast<std::int64_t>(samples.size());
  auto audio = MLArrayCache::shared().getArray({1, count}, MLMultiArrayDataType::float32);
  // One row: its elements are contiguous whatever the pool's row padding.
  std::memcpy(audio->dataPointer(), samples.data(), samples.size_bytes());
  auto length = MLMultiArray::create({1}, MLMultiArrayDataType::int32);
  length->data<std::int32_t>()[0] = actualLength.value_or(static_cast<int>(count));
  return std::make_shared<MLDictionaryFeatureProvider>(
      std::map<std::string, std::shared_ptr<MLMultiArray>>{{"audio_signal", std::move(audio)},
                                                           {"audio_length", std::move(length)}});
}

std::shared_ptr<const MLFeatureProvider> AsrManager::buildEncoderInput(
    const platform::ml::MLModel& encoder, std::shared_ptr<const MLFeatureProvider> primary,
    const MLFeatureProvider& fallback) {
  const auto& inputs = encoder.modelDescription().inputDescriptions;
  const bool primaryHasAll = std::all_of(inputs.begin(), inputs.end(), [&](const auto& input) {
    return primary->featureValue(input.name).has_value();
  });
  if (primaryHasAll) return primary;
  MLDictionaryFeatureProvider::Dictionary values;
  for (const auto& input : inputs) {
    auto value = primary->featureValue(input.name);
    if (!value) value = fallback.featureValue(input.name);
    if (!value) {
      throw ASRError::processingFailed("Missing required encoder input: " + input.name +
                                       ". Available inputs: " + sortedNames(*primary) + ", " +
                                       "fallback inputs: " + sortedNames(fallback));
    }
    values.emplace(input.name, std::move(*value));
  }
  return std::make_shared<MLDictionaryFeatureProvider>(std::move(values));
}

std::shared_ptr<const MLFeatureProvider> AsrManager::withFullMelLength(
    std::shared_ptr<const MLFeatureProvider> provider) {
  const auto mel = provider->featureValue("mel");
  const auto melLength = provider->featureValue("mel_length");
  if (!mel || !mel->multiArrayValue() || mel->multiArrayValue()->shape().size() != 3 ||
      !melLength || !melLength->multiArrayValue()) {
    return provider;
  }
  const auto& oldLength = *melLength->multiArrayValue();
  auto fullLength = MLMultiArray::create(oldLength.shape(), oldLength.dataType());
  fullLength->setValue(0, static_cast<double>(mel->multiArrayValue()->shape()[2]));
  MLDictionaryFeatureProvider::Dictionary values;
  for (const std::string& name : provider->featureNames()) {
    if (name != "mel_length") values.emplace(name, *provider->featureValue(name));
  }
  values.emplace("mel_length", platform::ml::MLFeatureValue(std::move(fullLength)));
  return std::make_shared<MLDictionaryFeatureProvider>(std::move(values));
}

int AsrManager::padToWholeFrames(std::vector<float>& samples, bool enabled) {
  const auto count = static_cast<int>(samples.size());
  if (!enabled || count % samplesPerFrame == 0 || framesFor(count) >= maxPaddedFrames + 1) {
    return count;
  }
  samples.resize(static_cast<std::size_t>(framesFor(count)) * samplesPerFrame, 0.0f);
  return static_cast<int>(samples.size());
}

AsrManager::InferenceResult AsrManager::runInferencePass(std::span<const float> samples,
                                                         const InferencePassOptions& options,
                                                         InferenceLengthPolicy lengthPolicy,
                                                         TdtDecoderState& decoderState,
                                                         std::stop_token stop) {
  const auto current = installed();
  const int sampleCount = static_cast<int>(samples.size());
  const int actualLength = options.validSampleCount.value_or(sampleCount);

  // The trimmed tail zeroes the last 0.2 s of real audio in a private copy, keeping whole frames
  // and at least 2 s.
  int validLength = actualLength;
  std::vector<float> trimmed;
  std::span<const float> buffer = samples;
  if (lengthPolicy.contains(InferenceLengthPolicy::trimmedTail)) {
    const int kept = std::max(actualLength - trimmedTailSamples, trimmedTailFloorSamples);
    const int wholeFrames = kept / samplesPerFrame * samplesPerFrame;
    if (wholeFrames < sampleCount) {
      trimmed.assign(samples.begin(), samples.end());
      std::fill(trimmed.begin() + wholeFrames,
                trimmed.begin() + std::clamp(actualLength, wholeFrames, sampleCount), 0.0f);
      buffer = trimmed;
    }
    validLength = wholeFrames;
  }

  const auto preprocessorInput = preparePreprocessorInput(
      buffer, lengthPolicy.contains(InferenceLengthPolicy::preprocessorFull)
                  ? std::nullopt
                  : std::optional<int>(validLength));
  const PooledArrayReturn audioReturn(
      preprocessorInput->featureValue("audio_signal")->multiArrayValue());

  if (!current->preprocessor) throw ASRError::notInitialized();
  platform::throwIfStopped(stop);
  std::shared_ptr<const MLFeatureProvider> frontEnd =
      current->preprocessor->prediction(*preprocessorInput, predictionOptions_);

  if (current->encoder) {
    auto encoderInput = buildEncoderInput(*current->encoder, frontEnd, *preprocessorInput);
    if (lengthPolicy.contains(InferenceLengthPolicy::encoderFull)) {
      encoderInput = withFullMelLength(std::move(encoderInput));
    }
    platform::throwIfStopped(stop);
    frontEnd = current->encoder->prediction(*encoderInput, predictionOptions_);
  }

  const auto encoderOutput = frontEnd->featureValue("encoder");
  if (!encoderOutput || !encoderOutput->multiArrayValue()) {
    throw ASRError::processingFailed("Invalid encoder output");
  }
  const auto encoderLength = frontEnd->featureValue("encoder_length");
  if (!encoderLength || !encoderLength->multiArrayValue()) {
    throw ASRError::processingFailed("Invalid encoder output length");
  }
  const int encoderSequenceLength = static_cast<int>(encoderLength->multiArrayValue()->value(0));

  int frames = framesFor(actualLength);
  if (lengthPolicy.contains(InferenceLengthPolicy::trimmedTail)) {
    frames = framesFor(validLength);
  } else if (options.actualAudioFrames) {
    frames = *options.actualAudioFrames;
  }

  if (!current->asrModels || !current->decoder || !current->joint) {
    throw ASRError::notInitialized();
  }
  const AsrModelVersion version = current->asrModels->version();
  ASRConfig decoderConfig = config_;
  decoderConfig.tdtConfig.blankId = blankId(version);
  decoderConfig.encoderHiddenSize = encoderHiddenSize(version);

  TdtDecodeOptions decodeOptions{
      .contextFrameAdjustment = options.contextFrameAdjustment,
      .isLastChunk = options.isLastChunk,
      .globalFrameOffset = options.globalFrameOffset,
      .language = std::nullopt,
      .vocabulary = nullptr,
      .punctuationTokenIds = &current->punctuationTokenIds,
      .emitFromGlobalFrame = options.emitFromGlobalFrame,
      .startFrameOverride = options.startFrameOverride,
  };
  if (isV3Family(version)) {
    decodeOptions.language = options.language;
    decodeOptions.vocabulary = current->vocabulary.get();
  } else if (version == AsrModelVersion::tdtJa) {
    if (options.language) {
      logger_.debug(
          "Ignoring `language` hint for tdtJa: TokenLanguageFilter currently supports "
          "Latin/Cyrillic only; Japanese output is always kept.");
    }
  } else {
    if (options.language) {
      logger_.debug(
          "Ignoring `language` hint: script filtering requires the v3 joint decoder; loaded "
          "model is " +
          std::string(caseName(version)) + ".");
    }
    decoderConfig = withBlankId1024(std::move(decoderConfig));
  }

  TdtDecoderV3 decoder(AppLogger("TDT"), std::move(decoderConfig), TdtModelInference{});
  TdtHypothesis hypothesis =
      decoder.decode(encoderOutput->multiArrayValue(), encoderSequenceLength, frames,
                     *current->decoder, *current->joint, decoderState, decodeOptions, stop);
  return {std::move(hypothesis), encoderSequenceLength};
}

}  // namespace corvane
