#include "engine/tts/kokoro/kokoro_ane_synthesizer.h"

#include <chrono>
#include <cmath>
#include <map>
#include <numeric>
#include <string>

#include "engine/tts/kokoro/kokoro_ane_constants.h"
#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "engine/tts/kokoro/kokoro_ane_multi_array.h"
#include "platform/error/error.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane::KokoroAneSynthesizer {

namespace {

using platform::ml::MLFeatureProvider;
using platform::ml::MLMultiArray;
using Inputs = std::map<std::string, std::shared_ptr<MLMultiArray>>;
using Shape = std::vector<std::int64_t>;

constexpr std::size_t kStyleHalf = 128;

void checkStop(const std::stop_token& stop) {
  if (stop.stop_requested()) throw platform::CancellationError();
}

std::shared_ptr<MLFeatureProvider> predictStage(KokoroAneStage stage,
                                                const KokoroAneStageModels& models,
                                                const Inputs& inputs, double& timing) {
  const auto model = models(stage);
  if (!model) {
    throw KokoroAneError::modelNotLoaded(std::string(KokoroAneStages::modelFileName(stage)));
  }
  const platform::ml::MLDictionaryFeatureProvider provider(inputs);
  const auto start = std::chrono::steady_clock::now();
  std::shared_ptr<MLFeatureProvider> outputs;
  try {
    outputs = model->prediction(provider);
  } catch (const platform::CancellationError&) {
    throw;
  } catch (const std::exception& error) {
    throw KokoroAneError::predictionFailed(std::string(KokoroAneStages::rawValue(stage)), error);
  }
  timing =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return outputs;
}

std::shared_ptr<MLMultiArray> requiredOutput(const MLFeatureProvider& outputs,
                                             const std::string& name, KokoroAneStage stage) {
  const auto value = outputs.featureValue(name);
  if (!value || value->type() != platform::ml::MLFeatureType::multiArray ||
      !value->multiArrayValue()) {
    throw KokoroAneError::unexpectedOutputShape(std::string(KokoroAneStages::rawValue(stage)),
                                                "MLMultiArray for '" + name + "'", "nil");
  }
  return value->multiArrayValue();
}

std::shared_ptr<MLMultiArray> halfCopy(const MLMultiArray& array) {
  return KokoroAneMultiArray::convertToFloat16(array.shape(), array);
}

std::shared_ptr<MLMultiArray> singleCopy(const MLMultiArray& array) {
  return KokoroAneMultiArray::convertToFloat32(array.shape(), array);
}

void checkStyleHalf(std::span<const float> half, const char* name) {
  if (half.size() != kStyleHalf) {
    throw KokoroAneError::invalidVoicePack(std::string(name) + " must be length 128, got " +
                                           std::to_string(half.size()));
  }
}

}  // namespace

std::vector<std::int32_t> durationsFromPrediction(std::span<const float> values) {
  std::vector<std::int32_t> durations;
  durations.reserve(values.size());
  for (const float value : values) {
    if (!std::isfinite(value)) throw KokoroAneError::nonFiniteModelOutput("postAlbert", "duration");
    const double rounded = std::round(static_cast<double>(value));
    durations.push_back(static_cast<std::int32_t>(
        std::clamp(rounded, 1.0, static_cast<double>(KokoroAneConstants::maxAcousticFrames))));
  }
  return durations;
}

KokoroAneSynthesisResult synthesize(std::span<const std::int32_t> inputIds,
                                    std::span<const float> styleS,
                                    std::span<const float> styleTimbre, float speed,
                                    const KokoroAneStageModels& models, std::stop_token stop) {
  namespace A = KokoroAneMultiArray;
  checkStyleHalf(styleS, "style_s");
  checkStyleHalf(styleTimbre, "style_timbre");
  checkStop(stop);

  KokoroAneSynthesisResult result;
  auto& timings = result.timings;
  const auto T = static_cast<std::int64_t>(inputIds.size());
  const Shape tokenShape{1, T};
  const Shape styleShape{1, static_cast<std::int64_t>(kStyleHalf)};
  const auto ids = A::makeInt32(tokenShape, inputIds);
  const auto mask = A::makeInt32(tokenShape, std::vector<std::int32_t>(inputIds.size(), 1));
  const auto styleSHalf = A::makeFloat16(styleShape, styleS);
  const auto timbreSingle = A::makeFloat32(styleShape, styleTimbre);
  const auto timbreHalf = A::makeFloat16(styleShape, styleTimbre);
  const float speedValue[] = {speed};
  const auto speedHalf = A::makeFloat16(Shape{1}, speedValue);

  const auto albert = predictStage(KokoroAneStage::albert, models,
                                   {{"input_ids", ids}, {"attention_mask", mask}}, timings.albert);
  const auto bertDur = halfCopy(*requiredOutput(*albert, "bert_dur", KokoroAneStage::albert));
  checkStop(stop);

  const auto postAlbert = predictStage(KokoroAneStage::postAlbert, models,
                                       {{"bert_dur", bertDur},
                                        {"input_ids", ids},
                                        {"style_s", styleSHalf},
                                        {"speed", speedHalf},
                                        {"attention_mask", mask}},
                                       timings.postAlbert);
  const std::vector<std::int32_t> durations = durationsFromPrediction(
      A::floats(*requiredOutput(*postAlbert, "duration", KokoroAneStage::postAlbert)));
  const std::int64_t frames = std::accumulate(durations.begin(), durations.end(), std::int64_t{0});
  if (!durations.empty() && frames > KokoroAneConstants::maxAcousticFrames) {
    throw KokoroAneError::acousticFramesExceedCap(frames, KokoroAneConstants::maxAcousticFrames);
  }
  const auto predDur =
      A::makeInt32(Shape{1, static_cast<std::int64_t>(durations.size())}, durations);
  const auto d = halfCopy(*requiredOutput(*postAlbert, "d", KokoroAneStage::postAlbert));
  const auto tEn = halfCopy(*requiredOutput(*postAlbert, "t_en", KokoroAneStage::postAlbert));
  checkStop(stop);

  const auto alignment =
      predictStage(KokoroAneStage::alignment, models,
                   {{"pred_dur", predDur}, {"d", d}, {"t_en", tEn}}, timings.alignment);
  const auto en = halfCopy(*requiredOutput(*alignment, "en", KokoroAneStage::alignment));
  const auto asr = halfCopy(*requiredOutput(*alignment, "asr", KokoroAneStage::alignment));
  checkStop(stop);

  const auto prosody = predictStage(KokoroAneStage::prosody, models,
                                    {{"en", en}, {"style_s", styleSHalf}}, timings.prosody);
  const auto f0 = requiredOutput(*prosody, "F0", KokoroAneStage::prosody);
  const auto n = requiredOutput(*prosody, "N", KokoroAneStage::prosody);
  checkStop(stop);

  const auto noise =
      predictStage(KokoroAneStage::noise, models,
                   {{"F0_curve", singleCopy(*f0)}, {"style_timbre", timbreSingle}}, timings.noise);
  checkStop(stop);
  const auto source0 = halfCopy(*requiredOutput(*noise, "x_source_0", KokoroAneStage::noise));
  const auto source1 = halfCopy(*requiredOutput(*noise, "x_source_1", KokoroAneStage::noise));

  const auto vocoder = predictStage(KokoroAneStage::vocoder, models,
                                    {{"asr", asr},
                                     {"F0_curve", halfCopy(*f0)},
                                     {"N_pred", halfCopy(*n)},
                                     {"x_source_0", source0},
                                     {"x_source_1", source1},
                                     {"style_timbre", timbreHalf}},
                                    timings.vocoder);
  checkStop(stop);
  const auto xPre = singleCopy(*requiredOutput(*vocoder, "x_pre", KokoroAneStage::vocoder));

  const auto tail = predictStage(KokoroAneStage::tail, models, {{"x_pre", xPre}}, timings.tail);
  result.samples = A::floats(*requiredOutput(*tail, "audio", KokoroAneStage::tail));
  result.sampleRate = KokoroAneConstants::sampleRate;
  result.encoderTokens = T;
  result.acousticFrames = frames;
  result.inputIds.assign(inputIds.begin(), inputIds.end());
  result.predictedDurations = durations;
  return result;
}

}  // namespace corvane::KokoroAneSynthesizer
