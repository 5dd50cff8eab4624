#include "engine/asr/nemotron/decoder/multilingual_encoder_stage.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

#include "engine/asr/nemotron/decoder/multilingual_step_tensors.h"
#include "engine/asr/nemotron/nemotron_mel_extractor.h"
#include "engine/foundation/asr_error.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/ml_state.h"

namespace corvane {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

std::uint64_t encoderStageNanosSince(std::chrono::steady_clock::time_point start) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
          .count());
}

std::shared_ptr<MLMultiArray> encoderOutputArray(const platform::ml::MLFeatureProvider& output,
                                                 std::string_view name) {
  const auto value = output.featureValue(name);
  if (!value) return nullptr;
  return value->multiArrayValue();
}

}  // namespace

float samplesRms(std::span<const float> samples) {
  if (samples.empty()) return 0;
  double sum = 0;
  for (const float sample : samples) sum += static_cast<double>(sample) * sample;
  return static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size())));
}

MultilingualEncoderRun runMultilingualEncoder(const platform::ml::MLModel& encoder,
                                              NemotronMelExtractor& melExtractor,
                                              std::span<const float> samples,
                                              const MultilingualEncoderContext& context,
                                              platform::ml::MLState* state,
                                              const MultilingualEncoderGeometry& geometry,
                                              const platform::ml::MLPredictionOptions& options) {
  MultilingualEncoderRun run;
  run.context = context;
  auto start = std::chrono::steady_clock::now();
  const auto chunkMel = melExtractor.extract(samples);
  run.melNanos = encoderStageNanosSince(start);
  start = std::chrono::steady_clock::now();
  std::map<std::string, std::shared_ptr<MLMultiArray>> inputs{
      {"mel", buildMelInput(context.melCache.get(), *chunkMel, geometry.totalMelFrames,
                            geometry.melFeatures, geometry.preEncodeCache)},
      {"mel_length", MLMultiArray::create({1}, MLMultiArrayDataType::int32,
                                          static_cast<double>(geometry.totalMelFrames))},
      {"cache_len", context.cacheLen},
      {"prompt_id", MLMultiArray::create({1}, MLMultiArrayDataType::int32, geometry.promptId)}};
  std::shared_ptr<platform::ml::MLFeatureProvider> output;
  if (state != nullptr) {
    output = encoder.prediction(platform::ml::MLDictionaryFeatureProvider(inputs), *state, options);
  } else {
    inputs.emplace("cache_channel", context.cacheChannel);
    inputs.emplace("cache_time", context.cacheTime);
    output = encoder.prediction(platform::ml::MLDictionaryFeatureProvider(inputs), options);
    if (auto channel = encoderOutputArray(*output, "cache_channel_out")) {
      run.context.cacheChannel = std::move(channel);
    }
    if (auto time = encoderOutputArray(*output, "cache_time_out")) {
      run.context.cacheTime = std::move(time);
    }
  }
  if (auto length = encoderOutputArray(*output, "cache_len_out")) {
    run.context.cacheLen = std::move(length);
  }
  run.encoded = encoderOutputArray(*output, "encoded");
  if (!run.encoded) throw ASRError::processingFailed("Encoder failed to produce output");
  if (run.encoded->shape().size() != 3) {
    throw ASRError::processingFailed("Encoder output is not [1, D, T]");
  }
  run.encoderProj = encoderOutputArray(*output, "encoder_proj");
  run.encoderNanos = encoderStageNanosSince(start);
  run.context.melCache = nextMelCache(*chunkMel, geometry.melFeatures, geometry.preEncodeCache);
  return run;
}

std::optional<MultilingualEncoderRun> prefetchNextChunk(
    const MultilingualPrefetchRequest& request) {
  if (!request.nextSamples) return std::nullopt;
  if (std::getenv("CORVANE_DISABLE_TRIPLE_STAGE") != nullptr) return std::nullopt;
  const MultilingualEncoderContext& context = request.context;
  if (request.statefulEncoder || !context.cacheChannel || !context.cacheTime || !context.cacheLen ||
      request.melExtractor == nullptr || !request.encoder) {
    return std::nullopt;
  }
  const std::vector<float>& samples = *request.nextSamples;
  if (request.voiceGateRmsThreshold > 0 &&
      (samples.empty() || samplesRms(samples) < request.voiceGateRmsThreshold)) {
    return std::nullopt;
  }
  const auto chunkMel = request.melExtractor->extract(samples);
  const MultilingualEncoderGeometry& geometry = request.geometry;
  const std::map<std::string, std::shared_ptr<MLMultiArray>> inputs{
      {"mel", buildMelInput(context.melCache.get(), *chunkMel, geometry.totalMelFrames,
                            geometry.melFeatures, geometry.preEncodeCache)},
      {"mel_length", MLMultiArray::create({1}, MLMultiArrayDataType::int32,
                                          static_cast<double>(geometry.totalMelFrames))},
      {"cache_channel", context.cacheChannel},
      {"cache_time", context.cacheTime},
      {"cache_len", context.cacheLen},
      {"prompt_id", MLMultiArray::create({1}, MLMultiArrayDataType::int32, geometry.promptId)}};
  const auto output =
      request.encoder->prediction(platform::ml::MLDictionaryFeatureProvider(inputs));
  MultilingualEncoderRun run;
  run.encoded = encoderOutputArray(*output, "encoded");
  run.context.cacheChannel = encoderOutputArray(*output, "cache_channel_out");
  run.context.cacheTime = encoderOutputArray(*output, "cache_time_out");
  run.context.cacheLen = encoderOutputArray(*output, "cache_len_out");
  if (!run.encoded || run.encoded->shape().size() != 3 || !run.context.cacheChannel ||
      !run.context.cacheTime || !run.context.cacheLen) {
    return std::nullopt;
  }
  run.encoderProj = encoderOutputArray(*output, "encoder_proj");
  run.context.melCache = nextMelCache(*chunkMel, geometry.melFeatures, geometry.preEncodeCache);
  return run;
}

}  // namespace corvane
