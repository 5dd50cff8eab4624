#include "engine/asr/parakeet/testing/tdt_scripted_models.h"

#include <atomic>
#include <cmath>

#include "engine/asr/parakeet/tdt_decoder_state.h"
#include "platform/ml/testing/scripted_features.h"

namespace corvane::testing {

namespace {

using platform::ml::MLFeatureProvider;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::testing::copyOfArray;
using platform::ml::testing::inputArray;
using platform::ml::testing::multiArrayFeature;
using platform::ml::testing::ScriptedOutputs;

constexpr std::int64_t kProjection = TdtDecoderState::kHiddenSize;

std::filesystem::path uniqueFolder() {
  static std::atomic<int> next{0};
  return std::filesystem::path("/scripted/tdt") / std::to_string(next++);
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
      multiArrayFeature("targets", {1, 1}, MLMultiArrayDataType::int32),
      multiArrayFeature("target_length", {1}, MLMultiArrayDataType::int32),
      multiArrayFeature("h_in", stateShape, MLMultiArrayDataType::float32),
      multiArrayFeature("c_in", stateShape, MLMultiArrayDataType::float32)};
  decoderDescription.outputDescriptions = {
      multiArrayFeature("decoder", {1, kProjection, 1}, MLMultiArrayDataType::float32),
      multiArrayFeature("h_out", stateShape, MLMultiArrayDataType::float32),
      multiArrayFeature("c_out", stateShape, MLMultiArrayDataType::float32)};
  scriptedDecoder_ = std::make_unique<platform::ml::testing::ScriptedModel>(
      folder / "Decoder.mlmodelc", decoderDescription,
      [record = record_](const MLFeatureProvider& in, platform::ml::MLState*) {
        const int token = static_cast<int>(inputArray(in, "targets").value(0));
        {
          const std::lock_guard lock(record->mutex);
          record->decoderTokens.push_back(token);
        }
        auto projection = MLMultiArray::create({1, kProjection, 1}, MLMultiArrayDataType::float32);
        projection->setValue(0, token);
        auto hidden = copyOfArray(inputArray(in, "h_in"));
        hidden->setValue(0, hidden->value(0) + 1);
        auto cell = copyOfArray(inputArray(in, "c_in"));
        cell->setValue(0, token);
        return ScriptedOutputs{{"decoder", projection}, {"h_out", hidden}, {"c_out", cell}};
      });

  MLModelDescription jointDescription;
  jointDescription.inputDescriptions = {
      multiArrayFeature("encoder_step", {1, encoderHiddenSize, 1}, MLMultiArrayDataType::float32),
      multiArrayFeature("decoder_step", {1, kProjection, 1}, MLMultiArrayDataType::float32)};
  jointDescription.outputDescriptions = {
      multiArrayFeature("token_id", layout.tokenShape, layout.tokenType),
      multiArrayFeature("token_prob", {1, 1, 1}, layout.probabilityType),
      multiArrayFeature("duration", {1, 1, 1}, layout.durationType),
      multiArrayFeature("top_k_ids", {-1}, layout.topKIdsType, true),
      multiArrayFeature("top_k_logits", {-1}, MLMultiArrayDataType::float32, true)};
  scriptedJoint_ = std::make_unique<platform::ml::testing::ScriptedModel>(
      folder / "JointDecision.mlmodelc", jointDescription,
      [record = record_, script = std::move(script), layout](const MLFeatureProvider& in,
                                                             platform::ml::MLState*) {
        const int frame = static_cast<int>(std::lround(inputArray(in, "encoder_step").value(0)));
        const int previous = static_cast<int>(std::lround(inputArray(in, "decoder_step").value(0)));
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
