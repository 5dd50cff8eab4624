#include "engine/asr/parakeet/testing/scripted_parakeet_models.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <string>

#include "engine/asr/parakeet/tdt_decoder_state.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/testing/scripted_features.h"

namespace corvane::testing {

namespace {

using platform::ml::MLFeatureProvider;
using platform::ml::MLModel;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::testing::copyOfArray;
using platform::ml::testing::inputArray;
using platform::ml::testing::multiArrayFeature;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;

constexpr std::int64_t samplesPerFrame = 1280;
constexpr std::int64_t bins = 3;
constexpr std::int64_t projection = TdtDecoderState::kHiddenSize;

std::int64_t framesFor(std::int64_t samples) {
  return (samples + samplesPerFrame - 1) / samplesPerFrame;
}

std::shared_ptr<MLMultiArray> scalar(double value) {
  return MLMultiArray::create({1}, MLMultiArrayDataType::int32, value);
}

// [1, channels, frames] with the three per-frame samples in the first three channels.
std::shared_ptr<MLMultiArray> frameArray(const MLMultiArray& audio, std::int64_t channels) {
  const std::int64_t count = audio.shape()[1];
  const std::int64_t frames = framesFor(count);
  auto array = MLMultiArray::create({1, channels, frames}, MLMultiArrayDataType::float32);
  for (std::int64_t k = 0; k < frames; ++k) {
    for (std::int64_t c = 0; c < bins; ++c) {
      const std::int64_t at = k * samplesPerFrame + c;
      const std::int64_t source[] = {0, at};
      const std::int64_t target[] = {0, c, k};
      if (at < count) array->setValue(target, audio.value(source));
    }
  }
  return array;
}

std::filesystem::path uniqueFolder() {
  static std::atomic<int> next{0};
  return std::filesystem::path("/scripted/parakeet") / std::to_string(next++);
}

}  // namespace

ScriptedParakeetModels::ScriptedParakeetModels(AsrModelVersion version, Options options)
    : record_(std::make_shared<Record>()) {
  const std::filesystem::path folder = uniqueFolder();
  const std::int64_t hidden = encoderHiddenSize(version);
  const bool fused = hasFusedFrontend(version);
  const int blank = blankId(version);

  MLModelDescription preprocessor;
  preprocessor.inputDescriptions = {
      multiArrayFeature("audio_signal", {1, -1}, MLMultiArrayDataType::float32),
      multiArrayFeature("audio_length", {1}, MLMultiArrayDataType::int32)};
  preprocessor.outputDescriptions =
      fused ? std::vector{multiArrayFeature("encoder", {1, hidden, -1},
                                            MLMultiArrayDataType::float32),
                          multiArrayFeature("encoder_length", {1}, MLMultiArrayDataType::int32)}
            : std::vector{multiArrayFeature("mel", {1, bins, -1}, MLMultiArrayDataType::float32),
                          multiArrayFeature("mel_length", {1}, MLMultiArrayDataType::int32)};
  scripted_.push_back(std::make_unique<ScriptedModel>(
      folder / "Preprocessor.mlmodelc", preprocessor,
      [record = record_, fused, hidden, options](const MLFeatureProvider& in,
                                                 platform::ml::MLState*) {
        const MLMultiArray& audio = inputArray(in, "audio_signal");
        const int length = static_cast<int>(inputArray(in, "audio_length").value(0));
        int extent = 0;
        for (std::int64_t i = audio.shape()[1]; i-- > 0;) {
          const std::int64_t index[] = {0, i};
          if (audio.value(index) != 0) {
            extent = static_cast<int>(i + 1);
            break;
          }
        }
        {
          const std::lock_guard lock(record->mutex);
          record->audioLengths.push_back(length);
          record->audioExtents.push_back(extent);
        }
        const bool deaf =
            options.preprocessorHearsNothing &&
            options.preprocessorHearsNothing(length, static_cast<int>(audio.shape()[1]));
        if (deaf) {
          const std::int64_t frames = framesFor(audio.shape()[1]);
          auto silence = MLMultiArray::create({1, fused ? hidden : bins, frames},
                                              MLMultiArrayDataType::float32);
          if (!fused) {
            return ScriptedOutputs{{"mel", silence},
                                   {"mel_length", scalar(static_cast<double>(framesFor(length)))}};
          }
          return ScriptedOutputs{
              {"encoder", silence},
              {"encoder_length", scalar(static_cast<double>(framesFor(length)))}};
        }
        if (!fused) {
          return ScriptedOutputs{{"mel", frameArray(audio, bins)},
                                 {"mel_length", scalar(static_cast<double>(framesFor(length)))}};
        }
        ScriptedOutputs outputs{{"encoder", frameArray(audio, hidden)}};
        if (!options.omitsEncoderLength) {
          outputs["encoder_length"] = scalar(static_cast<double>(framesFor(length)));
        }
        return outputs;
      }));

  if (!fused) {
    MLModelDescription encoder;
    encoder.inputDescriptions = {
        multiArrayFeature("mel", {1, bins, -1}, MLMultiArrayDataType::float32),
        multiArrayFeature("mel_length", {1}, MLMultiArrayDataType::int32)};
    if (options.encoderNeedsUnknownInput) {
      encoder.inputDescriptions.push_back(
          multiArrayFeature("speaker", {1}, MLMultiArrayDataType::int32));
    }
    encoder.outputDescriptions = {
        multiArrayFeature("encoder", {1, hidden, -1}, MLMultiArrayDataType::float32),
        multiArrayFeature("encoder_length", {1}, MLMultiArrayDataType::int32)};
    scripted_.push_back(std::make_unique<ScriptedModel>(
        folder / "Encoder.mlmodelc", encoder,
        [record = record_, hidden, options](const MLFeatureProvider& in, platform::ml::MLState*) {
          const MLMultiArray& mel = inputArray(in, "mel");
          const int melLength = static_cast<int>(inputArray(in, "mel_length").value(0));
          {
            const std::lock_guard lock(record->mutex);
            record->melLengths.push_back(melLength);
          }
          const std::int64_t frames = mel.shape()[2];
          const bool deaf = options.encoderHearsNothing &&
                            options.encoderHearsNothing(melLength, static_cast<int>(frames));
          auto encoded = MLMultiArray::create({1, hidden, frames}, MLMultiArrayDataType::float32);
          for (std::int64_t k = 0; k < frames && !deaf; ++k) {
            for (std::int64_t c = 0; c < bins; ++c) {
              const std::int64_t index[] = {0, c, k};
              encoded->setValue(index, mel.value(index));
            }
          }
          ScriptedOutputs outputs{{"encoder", encoded}};
          if (!options.omitsEncoderLength) outputs["encoder_length"] = scalar(melLength);
          return outputs;
        }));
  }

  const std::int64_t layers = decoderLayers(version);
  const std::vector<std::int64_t> stateShape{layers, 1, projection};
  MLModelDescription decoder;
  decoder.inputDescriptions = {
      multiArrayFeature("targets", {1, 1}, MLMultiArrayDataType::int32),
      multiArrayFeature("target_length", {1}, MLMultiArrayDataType::int32),
      multiArrayFeature("h_in", stateShape, MLMultiArrayDataType::float32),
      multiArrayFeature("c_in", stateShape, MLMultiArrayDataType::float32)};
  decoder.outputDescriptions = {
      multiArrayFeature("decoder", {1, projection, 1}, MLMultiArrayDataType::float32),
      multiArrayFeature("h_out", stateShape, MLMultiArrayDataType::float32),
      multiArrayFeature("c_out", stateShape, MLMultiArrayDataType::float32)};
  scripted_.push_back(std::make_unique<ScriptedModel>(
      folder / "Decoder.mlmodelc", decoder,
      [](const MLFeatureProvider& in, platform::ml::MLState*) {
        const double token = inputArray(in, "targets").value(0);
        auto state = copyOfArray(inputArray(in, "h_in"));
        state->setValue(0, state->value(0) + 1);
        return ScriptedOutputs{
            {"decoder",
             MLMultiArray::create({1, projection, 1}, MLMultiArrayDataType::float32, token)},
            {"h_out", state},
            {"c_out", copyOfArray(inputArray(in, "c_in"))}};
      }));

  MLModelDescription joint;
  joint.inputDescriptions = {
      multiArrayFeature("encoder_step", {1, hidden, 1}, MLMultiArrayDataType::float32),
      multiArrayFeature("decoder_step", {1, projection, 1}, MLMultiArrayDataType::float32)};
  joint.outputDescriptions = {
      multiArrayFeature("token_id", {1, 1, 1}, MLMultiArrayDataType::int32),
      multiArrayFeature("token_prob", {1, 1, 1}, MLMultiArrayDataType::float32),
      multiArrayFeature("duration", {1, 1, 1}, MLMultiArrayDataType::int32),
      multiArrayFeature("top_k_ids", {-1}, MLMultiArrayDataType::int32, true),
      multiArrayFeature("top_k_logits", {-1}, MLMultiArrayDataType::float32, true)};
  scripted_.push_back(std::make_unique<ScriptedModel>(
      folder / "JointDecision.mlmodelc", joint,
      [blank](const MLFeatureProvider& in, platform::ml::MLState*) {
        const MLMultiArray& step = inputArray(in, "encoder_step");
        const auto channel = [&](std::int64_t c) {
          const std::int64_t index[] = {0, c, 0};
          return step.value(index);
        };
        const double marker = channel(0);
        const int token = marker < 0.5 ? blank : static_cast<int>(std::lround(marker)) - 1;
        const double bin = std::clamp<double>(std::round(channel(1)), 0, 4);
        const double probability = std::clamp(1.0 - channel(2), 0.0, 1.0);
        return ScriptedOutputs{
            {"token_id", MLMultiArray::create({1, 1, 1}, MLMultiArrayDataType::int32, token)},
            {"token_prob",
             MLMultiArray::create({1, 1, 1}, MLMultiArrayDataType::float32, probability)},
            {"duration", MLMultiArray::create({1, 1, 1}, MLMultiArrayDataType::int32, bin)}};
      }));

  const auto encoderModel = fused ? nullptr : MLModel::load(folder / "Encoder.mlmodelc");
  models_ = std::make_unique<AsrModels>(
      encoderModel, MLModel::load(folder / "Preprocessor.mlmodelc"),
      MLModel::load(folder / "Decoder.mlmodelc"), MLModel::load(folder / "JointDecision.mlmodelc"),
      nullptr, platform::ml::MLModelConfiguration{}, defaultVocabulary(), version);
}

ScriptedParakeetModels::~ScriptedParakeetModels() = default;

AsrModels ScriptedParakeetModels::modelsWithoutEncoder() const {
  return AsrModels(nullptr, models_->preprocessor(), models_->decoder(), models_->joint(), nullptr,
                   models_->configuration(), models_->vocabulary(), models_->version());
}

std::vector<int> ScriptedParakeetModels::audioLengths() const {
  const std::lock_guard lock(record_->mutex);
  return record_->audioLengths;
}

std::vector<int> ScriptedParakeetModels::melLengths() const {
  const std::lock_guard lock(record_->mutex);
  return record_->melLengths;
}

std::vector<int> ScriptedParakeetModels::audioExtents() const {
  const std::lock_guard lock(record_->mutex);
  return record_->audioExtents;
}

int ScriptedParakeetModels::preprocessorRuns() const {
  const std::lock_guard lock(record_->mutex);
  return static_cast<int>(record_->audioLengths.size());
}

ParakeetVocabulary ScriptedParakeetModels::defaultVocabulary() {
  ParakeetVocabulary vocabulary{{0, "<unk>"}, {1, "."}, {2, "?"},     {3, "!"},
                                {4, ","},     {5, "s"}, {6, "\u2019"}};
  for (int id = 7; id < 1100; ++id) vocabulary[id] = "\u2581w" + std::to_string(id);
  return vocabulary;
}

void ScriptedParakeetModels::writeToken(std::vector<float>& audio, int frame, int token,
                                        int durationBin, float confidence) {
  const auto at = static_cast<std::size_t>(frame) * samplesPerFrame;
  if (audio.size() < at + bins) audio.resize(at + bins, 0.0f);
  audio[at] = static_cast<float>(token + 1);
  audio[at + 1] = static_cast<float>(durationBin);
  audio[at + 2] = 1.0f - confidence;
}

}  // namespace corvane::testing
