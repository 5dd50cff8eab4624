#include "engine/asr/offline/cohere/cohere_pipeline.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <utility>

#include "engine/asr/offline/cohere/cohere_asr_error.h"
#include "engine/asr/offline/cohere/cohere_encoder_pass.h"
#include "engine/asr/offline/cohere/cohere_kv_cache_decoder.h"
#include "engine/asr/offline/token_run_merge.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane {
namespace {

constexpr int cohereEncoderFrames = 3500;
constexpr int cohereEncoderBands = 128;
// The encoder's subsampled length for a full 3500-frame input.
constexpr double cohereEncodedFrames = 438.0;
constexpr std::size_t cohereWindowSamples = 560000;
constexpr std::size_t cohereWindowStride = 480000;
constexpr std::size_t cohereWindowOverlap = cohereWindowSamples - cohereWindowStride;
constexpr int cohereMergeSpan = 32;
constexpr int cohereMergeMinRun = 4;

double cohereNowSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

CoherePipeline::CoherePipeline(std::shared_ptr<const CohereMelSpectrogram> melExtractor)
    : melExtractor_(std::move(melExtractor)) {}

CoherePipeline::WindowIds CoherePipeline::decodeWindow(std::span<const float> samples,
                                                       const LoadedModels& models,
                                                       CohereAsrConfig::Language language,
                                                       int maxNewTokens, float repetitionPenalty,
                                                       int noRepeatNgramSize) {
  const CohereMelSpectrogram::Output features =
      melExtractor_->compute(samples).padOrTruncate(cohereEncoderFrames);
  if (features.validFrames < 1) {
    throw CohereAsrError::invalidInput("Audio too short to extract mel features");
  }
  WindowIds window;
  const double t1 = cohereNowSeconds();
  const EncoderOutput encoded = cohereEncode(features, *models.encoder);
  const double t2 = cohereNowSeconds();
  window.ids = cohereDecode(encoded.hiddenStates, encoded.validFrames, language, maxNewTokens,
                            noRepeatNgramSize, *models.decoder, repetitionPenalty,
                            usesFixedLengthMask(models.decoderVariant));
  const double t4 = cohereNowSeconds();
  window.encoderSeconds = t2 - t1;
  window.decoderSeconds = t4 - t2;
  return window;
}

CoherePipeline::TranscriptionResult CoherePipeline::transcribeWindows(
    std::span<const float> samples, const LoadedModels& models, CohereAsrConfig::Language language,
    int maxNewTokens, float repetitionPenalty, int noRepeatNgramSize) {
  const double t0 = cohereNowSeconds();
  TranscriptionResult result;
  const std::size_t n = samples.size();
  std::size_t start = 0;
  std::size_t end = std::min(n, cohereWindowSamples);
  bool first = true;
  while (true) {
    WindowIds window = decodeWindow(samples.subspan(start, end - start), models, language,
                                    maxNewTokens, repetitionPenalty, noRepeatNgramSize);
    result.encoderSeconds += window.encoderSeconds;
    result.decoderSeconds += window.decoderSeconds;
    result.tokenIds = first ? std::move(window.ids)
                            : longestCommonTokenRun(result.tokenIds, window.ids, cohereMergeSpan,
                                                    cohereMergeMinRun);
    first = false;
    const std::size_t nextStart = start + cohereWindowStride;
    const std::size_t nextEnd = std::min(n, start + cohereWindowStride + cohereWindowSamples);
    // A remainder no longer than the overlap was inside the window just decoded.
    if (start + cohereWindowSamples >= n || nextEnd <= nextStart + cohereWindowOverlap) break;
    start = nextStart;
    end = nextEnd;
  }
  result.text = tokensToText(result.tokenIds, models.vocabulary);
  result.totalSeconds = cohereNowSeconds() - t0;
  return result;
}

CoherePipeline::TranscriptionResult CoherePipeline::transcribeSegment(
    std::span<const float> samples, const LoadedModels& models, CohereAsrConfig::Language language,
    int maxNewTokens, float repetitionPenalty, int noRepeatNgramSize) {
  const std::lock_guard lock(mutex_);
  return transcribeWindows(samples, models, language, maxNewTokens, repetitionPenalty,
                           noRepeatNgramSize);
}

CoherePipeline::TranscriptionResult CoherePipeline::transcribe(
    std::span<const float> samples, const LoadedModels& models, CohereAsrConfig::Language language,
    int maxNewTokens, float repetitionPenalty, int noRepeatNgramSize) {
  const std::lock_guard lock(mutex_);
  return transcribeWindows(samples, models, language, maxNewTokens, repetitionPenalty,
                           noRepeatNgramSize);
}

CoherePipeline::EncoderOutput CoherePipeline::encode(const CohereMelSpectrogram::Output& features,
                                                     const platform::ml::MLModel& encoder) {
  const std::lock_guard lock(mutex_);
  return cohereEncode(features, encoder);
}

std::vector<int> CoherePipeline::decode(
    const std::shared_ptr<platform::ml::MLMultiArray>& encoderHiddenStates, int encoderValidLength,
    CohereAsrConfig::Language language, int maxNewTokens, int noRepeatNgramSize,
    const platform::ml::MLModel& decoder, float repetitionPenalty, bool fixedLengthMask) {
  const std::lock_guard lock(mutex_);
  return cohereDecode(encoderHiddenStates, encoderValidLength, language, maxNewTokens,
                      noRepeatNgramSize, decoder, repetitionPenalty, fixedLengthMask);
}

CoherePipeline::EncoderOutput cohereEncode(const CohereMelSpectrogram::Output& features,
                                           const platform::ml::MLModel& encoder) {
  using platform::ml::MLMultiArray;
  using platform::ml::MLMultiArrayDataType;
  if (features.mel.size() < cohereEncoderBands ||
      std::any_of(
          features.mel.begin(), features.mel.begin() + cohereEncoderBands,
          [](const std::vector<float>& band) { return band.size() < cohereEncoderFrames; })) {
    throw CohereAsrError::invalidInput(
        "Encoder needs 128 mel bands of 3500 frames; the front end gave fewer");
  }
  const auto input = MLMultiArray::create({1, cohereEncoderBands, cohereEncoderFrames},
                                          MLMultiArrayDataType::float32);
  float* rows = input->data<float>();
  for (int r = 0; r < cohereEncoderBands; ++r) {
    std::copy_n(features.mel[r].data(), cohereEncoderFrames, rows + r * cohereEncoderFrames);
  }
  const auto length = MLMultiArray::create({1}, MLMultiArrayDataType::int32);
  length->data<std::int32_t>()[0] = features.validFrames;
  const platform::ml::MLDictionaryFeatureProvider provider(
      std::map<std::string, std::shared_ptr<MLMultiArray>>{{"input_features", input},
                                                           {"feature_length", length}});
  const auto output = encoder.prediction(provider);
  const auto hidden = output->featureValue("hidden_states");
  if (!hidden || !hidden->multiArrayValue()) {
    throw CohereAsrError::encodingFailed("Encoder output missing 'hidden_states'");
  }
  CoherePipeline::EncoderOutput encoded;
  encoded.hiddenStates = hidden->multiArrayValue();
  if (encoded.hiddenStates->shape().size() < 2) {
    throw CohereAsrError::encodingFailed("Encoder output 'hidden_states' has no frame axis");
  }
  const std::int64_t frames = encoded.hiddenStates->shape()[1];
  const double scaled = std::ceil(static_cast<double>(features.validFrames) * cohereEncodedFrames /
                                  cohereEncoderFrames);
  encoded.validFrames =
      static_cast<int>(std::max(1.0, std::min(static_cast<double>(frames), scaled)));
  return encoded;
}

}  // namespace corvane
