#include "engine/asr/streaming/testing/eou_scripted_models.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/testing/scripted_features.h"

namespace corvane::testing {

using platform::ml::MLFeatureProvider;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLState;
using platform::ml::testing::inputArray;
using platform::ml::testing::multiArrayFeature;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;

struct EouScriptedModels::Record {
  mutable std::mutex mutex;
  JointScript script;
  std::function<bool(int, int)> jointFails;
  bool encoderFails = false;
  int joint = 0;
  int decoder = 0;
  int fused = 0;
  int encoder = 0;
  std::vector<std::vector<std::int64_t>> decoderStepShapes;
  std::vector<int> audioLengths;
  std::vector<int> cacheWindowCounts;
  std::vector<std::vector<float>> audioSignals;

  int answer(int frame, int lastToken) {
    if (jointFails && jointFails(frame, lastToken)) {
      throw std::runtime_error("scripted joint failure");
    }
    return script(frame, lastToken);
  }
};

namespace {

constexpr std::int64_t kPredictionHidden = 640;

std::shared_ptr<MLMultiArray> packedCopy(const MLMultiArray& source) {
  auto copy = MLMultiArray::create(source.shape(), source.dataType());
  if (source.isPacked()) {
    std::memcpy(copy->dataPointer(), source.dataPointer(), source.storageByteCount());
  } else {
    for (std::int64_t i = 0; i < source.count(); ++i) copy->setValue(i, source.value(i));
  }
  return copy;
}

std::shared_ptr<MLMultiArray> stateAfter(const MLMultiArray& state, int token) {
  auto next = packedCopy(state);
  next->setValue(0, state.value(0) + 1);
  next->setValue(1, token);
  return next;
}

}  // namespace

std::shared_ptr<MLMultiArray> EouScriptedModels::encoderOutput(int frames, int firstFrame) {
  auto output = MLMultiArray::create({1, encoderHidden, frames}, MLMultiArrayDataType::float32);
  for (int f = 0; f < frames; ++f) {
    const std::int64_t index[] = {0, 0, f};
    output->setValue(index, firstFrame + f);
  }
  return output;
}

EouScriptedModels::EouScriptedModels(std::filesystem::path folder, JointScript script,
                                     Options options)
    : folder_(std::move(folder)), record_(std::make_shared<Record>()) {
  record_->script = std::move(script);
  const std::vector<std::int64_t> stateShape{1, 1, kPredictionHidden};
  const auto f32 = MLMultiArrayDataType::float32;
  const auto i32 = MLMultiArrayDataType::int32;

  MLModelDescription decoder;
  decoder.inputDescriptions = {
      multiArrayFeature("targets", {1, 1}, i32), multiArrayFeature("target_length", {1}, i32),
      multiArrayFeature("h_in", stateShape, f32), multiArrayFeature("c_in", stateShape, f32)};
  decoder.outputDescriptions = {
      multiArrayFeature("decoder", {1, kPredictionHidden, options.decoderTimeSteps}, f32),
      multiArrayFeature("h_out", stateShape, f32), multiArrayFeature("c_out", stateShape, f32)};
  scripted_.push_back(std::make_unique<ScriptedModel>(
      folder_ / "decoder.mlmodelc", decoder,
      [record = record_, steps = options.decoderTimeSteps](const MLFeatureProvider& in, MLState*) {
        const int token = static_cast<int>(inputArray(in, "targets").value(0));
        {
          const std::lock_guard lock(record->mutex);
          ++record->decoder;
        }
        auto projection =
            MLMultiArray::create({1, kPredictionHidden, steps}, MLMultiArrayDataType::float32, -1);
        const std::int64_t last[] = {0, 0, steps - 1};
        projection->setValue(last, token);
        return ScriptedOutputs{{"decoder", projection},
                               {"h_out", stateAfter(inputArray(in, "h_in"), token)},
                               {"c_out", stateAfter(inputArray(in, "c_in"), token)}};
      }));

  MLModelDescription joint;
  joint.inputDescriptions = {multiArrayFeature("encoder_step", {1, encoderHidden, 1}, f32),
                             multiArrayFeature("decoder_step", {1, kPredictionHidden, -1}, f32)};
  joint.outputDescriptions = {multiArrayFeature("token_id", {1, 1, 1}, i32)};
  scripted_.push_back(std::make_unique<ScriptedModel>(
      folder_ / "joint_decision.mlmodelc", joint,
      [record = record_](const MLFeatureProvider& in, MLState*) {
        const int frame = static_cast<int>(std::lround(inputArray(in, "encoder_step").value(0)));
        const MLMultiArray& decoderStep = inputArray(in, "decoder_step");
        const int lastToken = static_cast<int>(std::lround(decoderStep.value(0)));
        const std::lock_guard lock(record->mutex);
        ++record->joint;
        record->decoderStepShapes.push_back(decoderStep.shape());
        return ScriptedOutputs{
            {"token_id", MLMultiArray::create({1, 1, 1}, MLMultiArrayDataType::int32,
                                              record->answer(frame, lastToken))}};
      }));

  MLModelDescription fused;
  fused.inputDescriptions = {multiArrayFeature("targets", {1, 1}, i32),
                             multiArrayFeature("h_in", stateShape, f32),
                             multiArrayFeature("c_in", stateShape, f32),
                             multiArrayFeature("encoder_step", {1, encoderHidden, 1}, f32)};
  fused.outputDescriptions = {multiArrayFeature("token_id", {1}, i32),
                              multiArrayFeature("h_out", stateShape, f32),
                              multiArrayFeature("c_out", stateShape, f32, true)};
  scripted_.push_back(std::make_unique<ScriptedModel>(
      folder_ / "decoder_joint_decision_fused.mlmodelc", fused,
      [record = record_, omitsC = options.fusedOmitsCOut](const MLFeatureProvider& in, MLState*) {
        const int lastToken = static_cast<int>(inputArray(in, "targets").value(0));
        const int frame = static_cast<int>(std::lround(inputArray(in, "encoder_step").value(0)));
        int token = 0;
        {
          const std::lock_guard lock(record->mutex);
          ++record->fused;
          token = record->answer(frame, lastToken);
        }
        const int advancedBy = token == 1024 || token == 1026 ? lastToken : token;
        ScriptedOutputs outputs{
            {"token_id", MLMultiArray::create({1}, MLMultiArrayDataType::int32, token)},
            {"h_out", stateAfter(inputArray(in, "h_in"), advancedBy)}};
        if (!omitsC) outputs["c_out"] = stateAfter(inputArray(in, "c_in"), advancedBy);
        return outputs;
      }));

  MLModelDescription encoder;
  encoder.inputDescriptions = {
      multiArrayFeature("audio_signal", {1, 128, options.melFrames}, f32),
      multiArrayFeature("audio_length", {1}, i32),
      multiArrayFeature("pre_cache", {1, 128, options.preCacheFrames}, f32),
      multiArrayFeature("cache_last_channel", {17, 1, 70, 512}, f32),
      multiArrayFeature("cache_last_time", {17, 1, 512, 8}, f32),
      multiArrayFeature("cache_last_channel_len", {1}, i32)};
  encoder.outputDescriptions = {
      multiArrayFeature("encoded_output", {1, encoderHidden, options.framesPerWindow}, f32, true),
      multiArrayFeature("new_pre_cache", {1, 128, options.preCacheFrames}, f32),
      multiArrayFeature("new_cache_last_channel", {17, 1, 70, 512}, f32),
      multiArrayFeature("new_cache_last_time", {17, 1, 512, 8}, f32),
      multiArrayFeature("new_cache_last_channel_len", {1}, i32)};
  scripted_.push_back(std::make_unique<ScriptedModel>(
      folder_ / "streaming_encoder.mlmodelc", encoder,
      [record = record_, options](const MLFeatureProvider& in, MLState*) {
        const MLMultiArray& signal = inputArray(in, "audio_signal");
        const MLMultiArray& lengthIn = inputArray(in, "cache_last_channel_len");
        const int windows = static_cast<int>(lengthIn.value(0));
        std::vector<float> features(static_cast<std::size_t>(signal.count()));
        double sum = 0;
        for (std::int64_t i = 0; i < signal.count(); ++i) {
          features[static_cast<std::size_t>(i)] = static_cast<float>(signal.value(i));
          sum += signal.value(i);
        }
        {
          const std::lock_guard lock(record->mutex);
          ++record->encoder;
          record->audioLengths.push_back(static_cast<int>(inputArray(in, "audio_length").value(0)));
          record->cacheWindowCounts.push_back(windows);
          record->audioSignals.push_back(std::move(features));
          if (record->encoderFails) throw std::runtime_error("scripted encoder failure");
        }
        auto length = MLMultiArray::create({1}, MLMultiArrayDataType::int32, windows + 1);
        auto channel = packedCopy(inputArray(in, "cache_last_channel"));
        channel->setValue(0, windows + 1);
        auto output = encoderOutput(options.framesPerWindow, windows * options.framesPerWindow);
        for (int f = 0; f < options.framesPerWindow; ++f) {
          const std::int64_t index[] = {0, 1, f};
          output->setValue(index,
                           sum / static_cast<double>(std::max<std::int64_t>(signal.count(), 1)));
        }
        ScriptedOutputs outputs{
            {"new_pre_cache", packedCopy(inputArray(in, "pre_cache"))},
            {"new_cache_last_channel", channel},
            {"new_cache_last_time", packedCopy(inputArray(in, "cache_last_time"))},
            {"new_cache_last_channel_len", length}};
        if (!options.encoderOmitsOutput) outputs["encoded_output"] = output;
        return outputs;
      }));
}

EouScriptedModels::~EouScriptedModels() = default;

std::shared_ptr<platform::ml::MLModel> EouScriptedModels::decoder() const {
  return platform::ml::MLModel::load(folder_ / "decoder.mlmodelc");
}
std::shared_ptr<platform::ml::MLModel> EouScriptedModels::joint() const {
  return platform::ml::MLModel::load(folder_ / "joint_decision.mlmodelc");
}
std::shared_ptr<platform::ml::MLModel> EouScriptedModels::fused() const {
  return platform::ml::MLModel::load(folder_ / "decoder_joint_decision_fused.mlmodelc");
}
std::shared_ptr<platform::ml::MLModel> EouScriptedModels::encoder() const {
  return platform::ml::MLModel::load(folder_ / "streaming_encoder.mlmodelc");
}

void EouScriptedModels::failJointWhen(std::function<bool(int, int)> condition) {
  const std::lock_guard lock(record_->mutex);
  record_->jointFails = std::move(condition);
}

void EouScriptedModels::failEncoder(bool fails) {
  const std::lock_guard lock(record_->mutex);
  record_->encoderFails = fails;
}

int EouScriptedModels::jointPredictions() const {
  const std::lock_guard lock(record_->mutex);
  return record_->joint;
}
int EouScriptedModels::decoderPredictions() const {
  const std::lock_guard lock(record_->mutex);
  return record_->decoder;
}
int EouScriptedModels::fusedPredictions() const {
  const std::lock_guard lock(record_->mutex);
  return record_->fused;
}
int EouScriptedModels::encoderPredictions() const {
  const std::lock_guard lock(record_->mutex);
  return record_->encoder;
}
std::vector<std::vector<std::int64_t>> EouScriptedModels::decoderStepShapes() const {
  const std::lock_guard lock(record_->mutex);
  return record_->decoderStepShapes;
}
std::vector<int> EouScriptedModels::audioLengths() const {
  const std::lock_guard lock(record_->mutex);
  return record_->audioLengths;
}
std::vector<int> EouScriptedModels::cacheWindowCounts() const {
  const std::lock_guard lock(record_->mutex);
  return record_->cacheWindowCounts;
}
std::vector<std::vector<float>> EouScriptedModels::audioSignals() const {
  const std::lock_guard lock(record_->mutex);
  return record_->audioSignals;
}

}  // namespace corvane::testing
