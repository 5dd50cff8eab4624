#include "engine/tts/supertonic3/testing/supertonic3_scripted_models.h"

#include "engine/models/model_names.h"
#include "engine/models/testing/test_files.h"
#include "engine/tts/supertonic3/supertonic3_multi_array.h"
#include "platform/ml/ml_feature_provider.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane::testing {

namespace {

namespace fs = std::filesystem;
using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureProvider;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLState;
using platform::ml::testing::ScriptedOutputs;

MLFeatureDescription arrayFeature(std::string name,
                                  MLMultiArrayDataType type = MLMultiArrayDataType::float32) {
  MLFeatureDescription description;
  description.name = std::move(name);
  description.multiArrayConstraint = platform::ml::MLMultiArrayConstraint{{}, type, {}};
  return description;
}

std::shared_ptr<MLMultiArray> input(const MLFeatureProvider& provider, const std::string& name) {
  return provider.featureValue(name)->multiArrayValue();
}

}  // namespace

std::vector<std::int64_t> Supertonic3ScriptedModels::asciiIndexer() {
  std::vector<std::int64_t> indexer(128);
  for (std::size_t c = 0; c < indexer.size(); ++c) indexer[c] = static_cast<std::int64_t>(c);
  return indexer;
}

Supertonic3VoiceStyle Supertonic3ScriptedModels::style(float value) {
  return {"M1",
          std::vector<float>(50 * 256, value),
          {1, 50, 256},
          std::vector<float>(8 * 16, value),
          {1, 8, 16}};
}

Supertonic3ScriptedModels::Supertonic3ScriptedModels(const fs::path& base,
                                                     Supertonic3VectorEstimator option)
    : folder_(base / "supertonic-3") {
  std::string indexer = "[";
  for (const std::int64_t id : asciiIndexer()) {
    indexer += (indexer.size() > 1 ? "," : "") + std::to_string(id);
  }
  writeFile(folder_ / "unicode_indexer.json", indexer + "]");
  writeFile(folder_ / "tts.json", Supertonic3Config::defaults().encode());

  const std::vector<MLFeatureDescription> textInputs{
      arrayFeature("text_ids", MLMultiArrayDataType::int32), arrayFeature("text_mask")};
  MLModelDescription duration;
  duration.inputDescriptions = textInputs;
  duration.inputDescriptions.push_back(arrayFeature("style_dp"));
  duration.outputDescriptions = {arrayFeature("duration")};
  addModel(
      "DurationPredictor.mlmodelc",
      [this](const MLFeatureProvider&, MLState*) {
        const std::lock_guard lock(mutex_);
        ++record_.durationCalls;
        auto array = MLMultiArray::create({1}, MLMultiArrayDataType::float32);
        array->setValue(0, duration_);
        return ScriptedOutputs{{"duration", array}};
      },
      duration);

  MLModelDescription encoder;
  encoder.inputDescriptions = textInputs;
  encoder.inputDescriptions.push_back(arrayFeature("style_ttl"));
  encoder.outputDescriptions = {arrayFeature("text_emb")};
  addModel(
      "TextEncoder.mlmodelc",
      [](const MLFeatureProvider&, MLState*) {
        return ScriptedOutputs{
            {"text_emb", MLMultiArray::create({1, 4, 128}, MLMultiArrayDataType::float32)}};
      },
      encoder);

  MLModelDescription estimator;
  for (const char* name : {"noisy_latent", "text_emb", "style_ttl", "latent_mask", "text_mask",
                           "current_step", "total_step"}) {
    estimator.inputDescriptions.push_back(arrayFeature(name));
  }
  estimator.outputDescriptions = {arrayFeature("denoised_latent")};
  const auto step = [this](const MLFeatureProvider& provider, MLState*) {
    const auto latent = input(provider, "noisy_latent");
    std::vector<float> values = Supertonic3MultiArray::toFloatArray(*latent);
    {
      const std::lock_guard lock(mutex_);
      record_.currentSteps.push_back(static_cast<float>(input(provider, "current_step")->value(0)));
      record_.totalSteps.push_back(static_cast<float>(input(provider, "total_step")->value(0)));
      record_.estimatorLatentShapes.push_back(latent->shape());
      if (record_.firstEstimatorLatent.empty()) record_.firstEstimatorLatent = values;
      record_.estimatorMask = Supertonic3MultiArray::toFloatArray(*input(provider, "latent_mask"));
    }
    for (float& value : values) value += 1.0F;
    return ScriptedOutputs{
        {"denoised_latent", Supertonic3MultiArray::makeFloat32(values, latent->shape())}};
  };
  const auto quantization = option.quantization();
  const std::optional<std::string> suffix =
      quantization ? std::optional<std::string>(Supertonic3Quantizations::rawValue(*quantization))
                   : std::nullopt;
  if (option.kind() == Supertonic3VectorEstimator::Kind::aneBucketed) {
    for (const int bucket : ModelNames::Supertonic3::aneLengths()) {
      addModel(ModelNames::Supertonic3::vectorEstimatorFile(suffix, bucket), step, estimator);
    }
  } else {
    addModel(ModelNames::Supertonic3::vectorEstimatorFile(suffix, std::nullopt), step, estimator);
  }

  MLModelDescription vocoder;
  vocoder.inputDescriptions = {arrayFeature("latent")};
  vocoder.outputDescriptions = {arrayFeature("wav")};
  addModel(
      "Vocoder.mlmodelc",
      [this](const MLFeatureProvider& provider, MLState*) {
        const auto latent = input(provider, "latent");
        const std::lock_guard lock(mutex_);
        record_.vocoderLatentShape = latent->shape();
        record_.vocoderLatent = Supertonic3MultiArray::toFloatArray(*latent);
        const std::int64_t frames = latent->shape().back();
        auto wav = MLMultiArray::create({1, frames * samplesPerFrame_},
                                        MLMultiArrayDataType::float32, 0.5);
        return ScriptedOutputs{{vocoderOutputName_, wav}};
      },
      vocoder);
}

void Supertonic3ScriptedModels::addModel(const std::string& name,
                                         platform::ml::testing::ScriptedFunction function,
                                         MLModelDescription description) {
  writeCompiledModel(folder_ / name);
  models_[name] = std::make_unique<platform::ml::testing::ScriptedModel>(
      folder_ / name, std::move(description), std::move(function));
}

Supertonic3ScriptedModels::Record Supertonic3ScriptedModels::record() const {
  const std::lock_guard lock(mutex_);
  return record_;
}

std::vector<platform::ml::MLComputeUnits> Supertonic3ScriptedModels::loadsOf(
    const std::string& name) const {
  std::vector<platform::ml::MLComputeUnits> units;
  for (const auto& configuration : models_.at(name)->loads()) {
    units.push_back(configuration.computeUnits);
  }
  return units;
}

void Supertonic3ScriptedModels::setDuration(float seconds) {
  const std::lock_guard lock(mutex_);
  duration_ = seconds;
}

void Supertonic3ScriptedModels::setSamplesPerFrame(std::int64_t samples) {
  const std::lock_guard lock(mutex_);
  samplesPerFrame_ = samples;
}

void Supertonic3ScriptedModels::setVocoderOutputName(std::string name) {
  const std::lock_guard lock(mutex_);
  vocoderOutputName_ = std::move(name);
}

}  // namespace corvane::testing
