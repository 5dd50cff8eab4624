#include "engine/tts/pockettts/testing/pocket_tts_scripted_models.h"

#include <cmath>

#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/testing/scripted_features.h"

namespace corvane::testing {

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureProvider;
using platform::ml::MLModel;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLState;
using platform::ml::testing::inputArray;
using platform::ml::testing::multiArrayFeature;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;

constexpr auto f32 = MLMultiArrayDataType::float32;

std::string layerName(const char* prefix, int layer) { return prefix + std::to_string(layer); }

void addCachedFeatures(MLModelDescription& description, int layers) {
  for (int layer = 0; layer < layers; ++layer) {
    description.inputDescriptions.push_back(
        multiArrayFeature(layerName("cache", layer), {2, 1, 512, 16, 64}, f32));
    description.inputDescriptions.push_back(
        multiArrayFeature(layerName("position", layer), {1}, f32));
    description.outputDescriptions.push_back(
        multiArrayFeature(layerName("new_cache_out", layer), {2, 1, 512, 16, 64}, f32));
    description.outputDescriptions.push_back(
        multiArrayFeature(layerName("new_position_out", layer), {1}, f32));
  }
}

// The cache passes through; every position counter advances by `advance`.
void advanceCache(const MLFeatureProvider& input, int layers, double advance,
                  ScriptedOutputs& outputs) {
  for (int layer = 0; layer < layers; ++layer) {
    const auto cache = input.featureValue(layerName("cache", layer))->multiArrayValue();
    outputs[layerName("new_cache_out", layer)] = cache;
    const double position = inputArray(input, layerName("position", layer)).value(0);
    outputs[layerName("new_position_out", layer)] =
        MLMultiArray::create({1}, f32, position + advance);
  }
}

}  // namespace

PocketTtsScriptedModels::PocketTtsScriptedModels(int layers, std::string folder)
    : layers_(layers), folder_(std::move(folder)) {
  MLModelDescription condStep;
  condStep.inputDescriptions = {multiArrayFeature("conditioning", {1, 1, 1024}, f32)};
  addCachedFeatures(condStep, layers);
  models_.push_back(std::make_unique<ScriptedModel>(
      folder_ + "/cond_step.mlmodelc", condStep, [this](const MLFeatureProvider& input, MLState*) {
        ++condStepPredictions;
        conditionedValues.push_back(static_cast<float>(inputArray(input, "conditioning").value(0)));
        ScriptedOutputs outputs;
        advanceCache(input, layers_, 1, outputs);
        return outputs;
      }));

  MLModelDescription condPrefill;
  condPrefill.inputDescriptions = {multiArrayFeature("conditioning", {1, 256, 1024}, f32),
                                   multiArrayFeature("valid_len", {1}, f32)};
  addCachedFeatures(condPrefill, layers);
  models_.push_back(std::make_unique<ScriptedModel>(
      folder_ + "/cond_prefill.mlmodelc", condPrefill,
      [this](const MLFeatureProvider& input, MLState*) {
        const auto& conditioning = inputArray(input, "conditioning");
        const double length = inputArray(input, "valid_len").value(0);
        prefillLengths.push_back(static_cast<float>(length));
        // Rows past the valid ones must be zero; record them as NaN otherwise.
        for (std::int64_t row = 0; row < 256; ++row) {
          const double value = conditioning.value(row * 1024);
          if (row < static_cast<std::int64_t>(length)) {
            conditionedValues.push_back(static_cast<float>(value));
          } else if (value != 0) {
            conditionedValues.push_back(std::nanf(""));
          }
        }
        ScriptedOutputs outputs;
        advanceCache(input, layers_, length, outputs);
        return outputs;
      }));

  MLModelDescription flowLM;
  flowLM.inputDescriptions = {multiArrayFeature("sequence", {1, 1, 32}, f32),
                              multiArrayFeature("bos_emb", {32}, f32, true)};
  addCachedFeatures(flowLM, layers);
  flowLM.outputDescriptions.push_back(multiArrayFeature("transformer_out", {1, 1, 1024}, f32));
  flowLM.outputDescriptions.push_back(multiArrayFeature("is_eos", {1, 1, 1}, f32));
  models_.push_back(std::make_unique<ScriptedModel>(
      folder_ + "/flowlm_step.mlmodelc", flowLM, [this](const MLFeatureProvider& input, MLState*) {
        ++flowLMPredictions;
        sawBosEmbedding = input.featureValue("bos_emb").has_value();
        const double position = inputArray(input, "position0").value(0);
        ScriptedOutputs outputs;
        advanceCache(input, layers_, 1, outputs);
        outputs["transformer_out"] = MLMultiArray::create({1, 1, 1024}, f32, position);
        outputs["is_eos"] =
            MLMultiArray::create({1, 1, 1}, f32, position >= eosAtPosition ? 0.0 : -10.0);
        return outputs;
      }));

  MLModelDescription flowDecoder;
  flowDecoder.inputDescriptions = {multiArrayFeature("transformer_out", {1, 1024}, f32),
                                   multiArrayFeature("latent_init", {1, 32}, f32)};
  flowDecoder.outputDescriptions = {multiArrayFeature("latent_final", {1, 32}, f32)};
  models_.push_back(std::make_unique<ScriptedModel>(
      folder_ + "/flow_decoder_fused.mlmodelc", flowDecoder,
      [](const MLFeatureProvider& input, MLState*) {
        const double base = inputArray(input, "transformer_out").value(0);
        const auto& noise = inputArray(input, "latent_init");
        auto latent = MLMultiArray::create({1, 32}, f32);
        for (int index = 0; index < 32; ++index) latent->setValue(index, base + noise.value(index));
        return ScriptedOutputs{{"latent_final", latent}};
      }));

  MLModelDescription mimi;
  mimi.inputDescriptions = {multiArrayFeature("latent", {1, 32}, f32),
                            multiArrayFeature("conv0_prev", {1, 4}, f32)};
  mimi.outputDescriptions = {multiArrayFeature("audio", {1, 1, 1920}, f32),
                             multiArrayFeature("conv0_prev_next", {1, 4}, f32)};
  models_.push_back(std::make_unique<ScriptedModel>(
      folder_ + "/mimi_decoder.mlmodelc", mimi, [](const MLFeatureProvider& input, MLState*) {
        const double state = inputArray(input, "conv0_prev").value(0);
        const double sample = inputArray(input, "latent").value(0) + state;
        return ScriptedOutputs{{"audio", MLMultiArray::create({1, 1, 1920}, f32, sample)},
                               {"conv0_prev_next", MLMultiArray::create({1, 4}, f32, state + 1)}};
      }));
}

PocketTtsScriptedModels::~PocketTtsScriptedModels() = default;

std::shared_ptr<MLModel> PocketTtsScriptedModels::condStep() const {
  return MLModel::load(folder_ + "/cond_step.mlmodelc");
}
std::shared_ptr<MLModel> PocketTtsScriptedModels::condPrefill() const {
  return MLModel::load(folder_ + "/cond_prefill.mlmodelc");
}
std::shared_ptr<MLModel> PocketTtsScriptedModels::flowLMStep() const {
  return MLModel::load(folder_ + "/flowlm_step.mlmodelc");
}
std::shared_ptr<MLModel> PocketTtsScriptedModels::flowDecoder() const {
  return MLModel::load(folder_ + "/flow_decoder_fused.mlmodelc");
}
std::shared_ptr<MLModel> PocketTtsScriptedModels::mimiDecoder() const {
  return MLModel::load(folder_ + "/mimi_decoder.mlmodelc");
}

PocketTtsLayerKeys PocketTtsScriptedModels::conditionerKeys() const {
  PocketTtsLayerKeys keys;
  for (int layer = 0; layer < layers_; ++layer) {
    keys.cacheKeys.push_back(layerName("new_cache_out", layer));
    keys.positionKeys.push_back(layerName("new_position_out", layer));
  }
  return keys;
}

PocketTtsLayerKeys PocketTtsScriptedModels::flowLMKeys() const {
  auto keys = conditionerKeys();
  keys.transformerOut = "transformer_out";
  keys.eosLogit = "is_eos";
  return keys;
}

PocketTtsMimiKeys PocketTtsScriptedModels::mimiKeys() const {
  return {"audio", {{"conv0_prev", "conv0_prev_next"}}, {{"conv0_prev", {1, 4}}}};
}

}  // namespace corvane::testing
