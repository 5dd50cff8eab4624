#include "engine/asr/parakeet/testing/tdt_scripted_models.h"

#include <atomic>
#include <cmath>

#include "engine/asr/parakeet/tdt_decoder_state.h"

namespace corvane::testing {

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureProvider;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayConstraint;
using platform::ml::MLMultiArrayDataType;
using platform::ml::testing::ScriptedOutputs;

constexpr std::int64_t kProjection = TdtDecoderState::kHiddenSize;

MLFeatureDescription multiArray(std::string name, std::vector<std::int64_t> shape,
                                MLMultiArrayDataType type, bool optional = false) {
  MLFeatureDescription description;
  description.name = std::move(name);
  description.isOptional = optional;
  description.multiArrayConstraint = MLMultiArrayConstraint{std::move(shape), type, {}};
  return description;
}

std::filesystem::path uniqueFolder() {
  static std::atomic<int> next{0};
  return std::filesystem::path("/scripted/tdt") / std::to_string(next++);
}

const MLMultiArray& input(const MLFeatureProvider& provider, std::string_view name) {
  return *provider.featureValue(name)->multiArrayValue();
}

std::shared_ptr<MLMultiArray> copyOf(const MLMultiArray& source) {
  auto copy = MLMultiArray::create(source.shape(), source.dataType());
  for (std::int64_t i = 0; i < source.count(); ++i) copy->setValue(i, source.value(i));
  return copy;
}

std::shared_ptr<MLMultiArray> vectorArray(const std::vector<double>& values,
                                          MLMultiArrayDataType type) {
  auto array = MLMultiArray::create({static_cast<std::int64_t>(values.size())}, type);
  for (std::size_t i = 0; i < values.size(); ++i) {
    array->setValue(static_cast<std::int64_t>(i), values[i]);
  }
  return array;
}

}  // namespace

std::shared_ptr<MLMultiArray> makeIndexedEncoderOutput(int frames, int hiddenSize) {
  auto array = MLMultiArray::create({1, hiddenSize, frames}, MLMultiArrayDataType::float32);
  for (int t = 0; t < frames; ++t) {
    const std::int64_t index[] = {0, 0, t};
    array->setValue(index, t);
  }
  return array;
}

TdtScriptedModels::TdtScriptedModels(int encoderHiddenSize, int decoderLayers, JointScript script,
                                     ScriptedJointLayout layout)
    : record_(std::make_shared<Record>()) {
  const std::filesystem::path folder = uniqueFolder();
  const std::vector<std::int64_t> stateShape{decoderLayers, 1, kProjection};

  MLModelDescription decoderDescription;
  decoderDescription.inputDescriptions = {
      multiArray("targets", {1, 1}, MLMultiArrayDataType::int32),
      multiArray("target_length", {1}, MLMultiArrayDataType::int32),
      multiArray("h_in", stateShape, MLMultiArrayDataType::float32),
      multiArray("c_in", stateShape, MLMultiArrayDataType::float32)};
  decoderDescription.outputDescriptions = {
      multiArray("decoder", {1, kProjection, 1}, MLMultiArrayDataType::float32),
      multiArray("h_out", stateShape, MLMultiArrayDataType::float32),
      multiArray("c_out", stateShape, MLMultiArrayDataType::float32)};
  scriptedDecoder_ = std::make_unique<platform::ml::testing::ScriptedModel>(
      folder / "Decoder.mlmodelc", decoderDescription,
      [record = record_](const MLFeatureProvider& in, platform::ml::MLState*) {
        const int token = static_cast<int>(input(in, "targets").value(0));
        {
          const std::lock_guard lock(record->mutex);
          record->decoderTokens.push_back(token);
        }
        auto projection = MLMultiArray::create({1, kProjection, 1}, MLMultiArrayDataType::float32);
        projection->setValue(0, token);
        auto hidden = copyOf(input(in, "h_in"));
        hidden->setValue(0, hidden->value(0) + 1);
        auto cell = copyOf(input(in, "c_in"));
        cell->setValue(0, token);
        return ScriptedOutputs{{"decoder", projection}, {"h_out", hidden}, {"c_out", cell}};
      });

  MLModelDescription jointDescription;
  jointDescription.inputDescriptions = {
      multiArray("encoder_step", {1, encoderHiddenSize, 1}, MLMultiArrayDataType::float32),
      multiArray("decoder_step", {1, kProjection, 1}, MLMultiArrayDataType::float32)};
  jointDescription.outputDescriptions = {
      multiArray("token_id", layout.tokenShape, layout.tokenType),
      multiArray("token_prob", {1, 1, 1}, layout.probabilityType),
      multiArray("duration", {1, 1, 1}, layout.durationType),
      multiArray("top_k_ids", {-1}, layout.topKIdsType, true),
      multiArray("top_k_logits", {-1}, MLMultiArrayDataType::float32, true)};
  scriptedJoint_ = std::make_unique<platform::ml::testing::ScriptedModel>(
      folder / "JointDecision.mlmodelc", jointDescription,
      [record = record_, script = std::move(script), layout](const MLFeatureProvider& in,
                                                             platform::ml::MLState*) {
        const int frame = static_cast<int>(std::lround(input(in, "encoder_step").value(0)));
        const int previous = static_cast<int>(std::lround(input(in, "decoder_step").value(0)));
        {
          const std::lock_guard lock(record->mutex);
          record->jointCalls.push_back({frame, previous});
        }
        const ScriptedJointAnswer answer = script(frame, previous);
        auto token = MLMultiArray::create(layout.tokenShape, layout.tokenType, answer.token);
        ScriptedOutputs outputs{
            {"token_id", token},
            {"token_prob",
             MLMultiArray::create({1, 1, 1}, layout.probabilityType, answer.probability)},
            {"duration", MLMultiArray::create({1, 1, 1}, layout.durationType, answer.durationBin)}};
        if (answer.topKIds) {
          outputs["top_k_ids"] =
              vectorArray(std::vector<double>(answer.topKIds->begin(), answer.topKIds->end()),
                          layout.topKIdsType);
        }
        if (answer.topKLogits) {
          outputs["top_k_logits"] =
              vectorArray(std::vector<double>(answer.topKLogits->begin(), answer.topKLogits->end()),
                          MLMultiArrayDataType::float32);
        }
        return outputs;
      });

  decoder_ = platform::ml::MLModel::load(folder / "Decoder.mlmodelc");
  joint_ = platform::ml::MLModel::load(folder / "JointDecision.mlmodelc");
}

std::vector<int> TdtScriptedModels::decoderTokens() const {
  const std::lock_guard lock(record_->mutex);
  return record_->decoderTokens;
}

std::vector<TdtScriptedModels::JointCall> TdtScriptedModels::jointCalls() const {
  const std::lock_guard lock(record_->mutex);
  return record_->jointCalls;
}

}  // namespace corvane::testing
