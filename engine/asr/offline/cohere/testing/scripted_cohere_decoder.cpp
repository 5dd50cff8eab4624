#include "engine/asr/offline/cohere/testing/scripted_cohere_decoder.h"

#include <algorithm>

#include "platform/ml/ml_feature_provider.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/testing/scripted_features.h"

namespace corvane::testing {
namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

std::vector<double> scriptedArrayValues(const MLMultiArray& array) {
  std::vector<double> values(static_cast<std::size_t>(array.count()));
  for (std::int64_t i = 0; i < array.count(); ++i)
    values[static_cast<std::size_t>(i)] = array.value(i);
  return values;
}

}  // namespace

std::vector<float> cohereOneHot(int id, int count, float value) {
  std::vector<float> logits(static_cast<std::size_t>(count), 0.0f);
  logits[static_cast<std::size_t>(id)] = value;
  return logits;
}

ScriptedCohereDecoder::ScriptedCohereDecoder(std::filesystem::path url, Logits logits,
                                             std::optional<MLMultiArrayDataType> cacheType,
                                             MLMultiArrayDataType logitsType,
                                             std::vector<std::string> withoutOutputs)
    : url_(std::move(url)), steps_(std::make_shared<std::vector<CohereDecoderStep>>()) {
  using platform::ml::testing::multiArrayFeature;
  const MLMultiArrayDataType type = cacheType.value_or(MLMultiArrayDataType::float16);
  platform::ml::MLModelDescription description;
  description.inputDescriptions = {
      multiArrayFeature("input_id", {1, 1}, MLMultiArrayDataType::int32),
      multiArrayFeature("position_id", {1, 1}, MLMultiArrayDataType::int32),
      multiArrayFeature("encoder_hidden_states", {1, -1, 4}, MLMultiArrayDataType::float32),
      multiArrayFeature("cross_attention_mask", {1, 1, 1, -1}, type),
      multiArrayFeature("attention_mask", {1, 1, 1, -1}, type)};
  description.outputDescriptions = {multiArrayFeature("logits", {1, 1, -1}, logitsType)};
  std::vector<std::string> cacheNames;
  for (int layer = 0; layer < 8; ++layer) {
    for (const char* kind : {"k", "v"}) {
      cacheNames.push_back(std::string(kind) + "_cache_" + std::to_string(layer));
      auto feature = multiArrayFeature(cacheNames.back(), {1, 8, 108, 128}, type);
      // A decoder whose description declares no cache type is read as float16.
      if (!cacheType) feature.multiArrayConstraint.reset();
      description.inputDescriptions.push_back(feature);
      description.outputDescriptions.push_back(
          multiArrayFeature(cacheNames.back() + "_out", {1, 8, 108, 128}, type));
    }
  }
  auto steps = steps_;
  model_ = std::make_unique<platform::ml::testing::ScriptedModel>(
      url_, description,
      [steps, logits, cacheNames, logitsType, withoutOutputs](
          const platform::ml::MLFeatureProvider& input, platform::ml::MLState*) {
        using platform::ml::testing::inputArray;
        CohereDecoderStep step;
        step.inputId = static_cast<int>(inputArray(input, "input_id").value(0));
        step.position = static_cast<int>(inputArray(input, "position_id").value(0));
        step.carriedSteps = inputArray(input, "k_cache_0").value(0);
        const MLMultiArray& mask = inputArray(input, "attention_mask");
        step.attentionMaskShape = mask.shape();
        step.attentionMask = scriptedArrayValues(mask);
        step.crossAttentionMask = scriptedArrayValues(inputArray(input, "cross_attention_mask"));
        steps->push_back(step);

        platform::ml::testing::ScriptedOutputs outputs;
        const std::vector<float> values = logits(step);
        auto logitArray =
            MLMultiArray::create({1, 1, static_cast<std::int64_t>(values.size())}, logitsType);
        for (std::size_t i = 0; i < values.size(); ++i) {
          logitArray->setValue(static_cast<std::int64_t>(i), values[i]);
        }
        outputs["logits"] = logitArray;
        for (const std::string& name : cacheNames) {
          const MLMultiArray& cache = inputArray(input, name);
          auto updated = MLMultiArray::create(cache.shape(), cache.dataType());
          updated->setValue(0, cache.value(0) + 1.0);
          outputs[name + "_out"] = updated;
        }
        for (const std::string& name : withoutOutputs) outputs.erase(name);
        return outputs;
      });
}

std::shared_ptr<platform::ml::MLModel> ScriptedCohereDecoder::load() const {
  return platform::ml::MLModel::load(url_);
}

}  // namespace corvane::testing
