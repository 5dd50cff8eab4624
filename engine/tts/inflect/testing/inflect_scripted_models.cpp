#include "engine/tts/inflect/testing/inflect_scripted_models.h"

#include <cmath>

#include "engine/models/model_names.h"
#include "engine/models/testing/test_files.h"
#include "engine/tts/frontend/tts_multi_array.h"
#include "engine/tts/inflect/inflect_constants.h"
#include "platform/ml/ml_feature_provider.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane::testing {

namespace {

namespace fs = std::filesystem;
using platform::ml::MLFeatureProvider;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLState;
using platform::ml::testing::ScriptedOutputs;

constexpr std::int64_t kTokens = InflectConstants::encoderTokens;

std::vector<float> inputValues(const MLFeatureProvider& provider, const std::string& name) {
  return TtsMultiArray::floats(*provider.featureValue(name)->multiArrayValue());
}

}  // namespace

InflectScriptedModels::InflectScriptedModels(const fs::path& base, InflectVariant variant)
    : folder_(base / "inflect-v2-coreml" / std::string(subdirectory(variant))),
      channels_(InflectConstants::interChannels(variant)) {
  add(std::string(ModelNames::Inflect::encoderFile),
      [this](const MLFeatureProvider& input, MLState*) {
        const std::vector<float> tokenValues = inputValues(input, "tokens");
        std::vector<std::int32_t> tokens(tokenValues.begin(), tokenValues.end());
        const std::lock_guard lock(mutex_);
        ++record_.encoderPredictions;
        record_.tokens = tokens;
        record_.tokenMask = inputValues(input, "x_mask");
        if (encoderAnswer_) return encoderAnswer_(tokens);
        return defaultEncoderOutputs(channels_, {});
      });
  for (const int bucket : InflectConstants::frameBuckets) {
    add(ModelNames::Inflect::synthesizerFile(bucket),
        [this, bucket](const MLFeatureProvider& input, MLState*) {
          std::vector<float> latent = inputValues(input, "z_p");
          std::vector<float> mask = inputValues(input, "y_mask");
          const std::lock_guard lock(mutex_);
          record_.buckets.push_back(bucket);
          record_.latent = latent;
          record_.frameMask = mask;
          if (synthesizerAnswer_) return synthesizerAnswer_(bucket, latent, mask);
          return heldFrameMeans(channels_, bucket, latent);
        });
  }
}

ScriptedOutputs InflectScriptedModels::defaultEncoderOutputs(std::int64_t channels,
                                                             const std::vector<float>& logw) {
  std::vector<float> mean(static_cast<std::size_t>(channels * kTokens));
  for (std::int64_t c = 0; c < channels; ++c) {
    for (std::int64_t i = 0; i < kTokens; ++i) {
      mean[static_cast<std::size_t>(c * kTokens + i)] = 0.001F * static_cast<float>(i);
    }
  }
  std::vector<float> durations(kTokens, std::log(2.0F) - 0.01F);
  std::copy(logw.begin(), logw.end(), durations.begin());
  const std::int64_t priorShape[] = {1, channels, kTokens};
  const std::int64_t durationShape[] = {1, 1, kTokens};
  return {{"m_p", TtsMultiArray::float32(mean, priorShape)},
          {"logs_p", MLMultiArray::create({1, channels, kTokens}, MLMultiArrayDataType::float32)},
          {"logw", TtsMultiArray::float32(durations, durationShape)}};
}

ScriptedOutputs InflectScriptedModels::heldFrameMeans(std::int64_t channels, std::int64_t bucket,
                                                      const std::vector<float>& latent) {
  const std::int64_t hop = InflectConstants::hopLength;
  std::vector<float> audio(static_cast<std::size_t>(bucket * hop));
  for (std::int64_t f = 0; f < bucket; ++f) {
    float sum = 0;
    for (std::int64_t c = 0; c < channels; ++c)
      sum += latent[static_cast<std::size_t>(c * bucket + f)];
    std::fill_n(audio.begin() + f * hop, hop, sum / static_cast<float>(channels));
  }
  const std::int64_t shape[] = {1, bucket * hop};
  return {{"audio", TtsMultiArray::float32(audio, shape)}};
}

void InflectScriptedModels::setEncoderAnswer(EncoderAnswer answer) {
  const std::lock_guard lock(mutex_);
  encoderAnswer_ = std::move(answer);
}

void InflectScriptedModels::setSynthesizerAnswer(SynthesizerAnswer answer) {
  const std::lock_guard lock(mutex_);
  synthesizerAnswer_ = std::move(answer);
}

void InflectScriptedModels::setLogDurations(std::vector<float> logw) {
  setEncoderAnswer(
      [channels = channels_, logw = std::move(logw)](const std::vector<std::int32_t>&) {
        return defaultEncoderOutputs(channels, logw);
      });
}

InflectScriptedModels::Record InflectScriptedModels::record() const {
  const std::lock_guard lock(mutex_);
  return record_;
}

std::vector<platform::ml::MLComputeUnits> InflectScriptedModels::loadsOf(
    const std::string& name) const {
  std::vector<platform::ml::MLComputeUnits> units;
  for (const auto& configuration : models_.at(name)->loads())
    units.push_back(configuration.computeUnits);
  return units;
}

void InflectScriptedModels::add(const std::string& name,
                                platform::ml::testing::ScriptedFunction function) {
  writeCompiledModel(folder_ / name);
  models_[name] = std::make_unique<platform::ml::testing::ScriptedModel>(
      folder_ / name, platform::ml::MLModelDescription{}, std::move(function));
}

}  // namespace corvane::testing
