#include "engine/asr/streaming/testing/scripted_unified_models.h"

#include <cmath>
#include <fstream>
#include <numbers>
#include <stdexcept>

#include "engine/models/model_names.h"
#include "platform/ml/ml_model_description.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"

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

constexpr int melFramesPerEncoderFrame = 8;

void throwIfFailing(std::atomic<int>& failures, const char* what) {
  if (failures.load() > 0) {
    failures.fetch_sub(1);
    throw std::runtime_error(what);
  }
}

}  // namespace

ScriptedUnifiedModels::ScriptedUnifiedModels(UnifiedConfig config,
                                             UnifiedEncoderPrecision precision,
                                             std::optional<std::filesystem::path> folder,
                                             Encoder encoder)
    : config_(config) {
  if (folder) {
    folder_ = *folder;
  } else {
    folder_ = ownFolder_.emplace().path();
  }
  const std::filesystem::path root = folder_;
  std::filesystem::create_directories(root);
  const std::string encoderFile =
      encoder == Encoder::offline
          ? ModelNames::ParakeetUnified::offlineEncoderFile(precision)
          : ModelNames::ParakeetUnified::streamingEncoderFile(precision, config.variantName());
  for (const std::string& name :
       {encoderFile, std::string(ModelNames::ParakeetUnified::decoderFile),
        std::string(ModelNames::ParakeetUnified::jointDecisionFile)}) {
    std::filesystem::create_directories(root / name);
    std::ofstream(root / name / "coremldata.bin") << "{}";
    std::ofstream(root / name / "model.onnx");
  }
  std::ofstream(root / ModelNames::ParakeetUnified::vocabularyFile)
      << R"({"0": "<unk>", "1": "\u2581a", "2": "b", "5": "\u2581beep", "6": "\u2581boop"})";
  std::ofstream(root / ModelNames::ParakeetUnified::metadataFile) << "{}";

  const int melSamples =
      encoder == Encoder::offline ? config.sampleRate * 15 : config.windowSamples();
  const int totalFrames = melSamples / 160 + 1;
  const int encoderFrames = melSamples / config.frameSamples;
  MLModelDescription encoderDescription;
  encoderDescription.inputDescriptions = {
      multiArrayFeature("mel", {1, config.melFeatures, totalFrames}, MLMultiArrayDataType::float32),
      multiArrayFeature("mel_length", {1}, MLMultiArrayDataType::int32)};
  encoderDescription.outputDescriptions = {
      multiArrayFeature("encoder", {1, 2, encoderFrames}, MLMultiArrayDataType::float32),
      multiArrayFeature("encoder_length", {1}, MLMultiArrayDataType::int32)};
  encoder_ = std::make_unique<platform::ml::testing::ScriptedModel>(
      root / encoderFile, encoderDescription,
      [config, encoderFrames, failures = encoderFailures_](const MLFeatureProvider& in,
                                                           platform::ml::MLState*) {
        throwIfFailing(*failures, "scripted encoder failure");
        const MLMultiArray& mel = inputArray(in, "mel");
        const int melLength = static_cast<int>(inputArray(in, "mel_length").value(0));
        const auto sounding = [&](int frame) {
          const std::int64_t melFrame =
              std::int64_t{frame} * melFramesPerEncoderFrame + melFramesPerEncoderFrame / 2;
          if (frame < 0 || melFrame >= mel.shape()[2]) return false;
          for (std::int64_t band = 0; band < mel.shape()[1]; ++band) {
            const std::int64_t index[] = {0, band, melFrame};
            if (mel.value(index) > 0.1) return true;
          }
          return false;
        };
        auto encoded =
            MLMultiArray::create({1, 2, encoderFrames}, MLMultiArrayDataType::float32, 0);
        for (int frame = 0; frame < encoderFrames; ++frame) {
          if (!sounding(frame) || sounding(frame - 1) || sounding(frame - 2)) continue;
          const std::int64_t index[] = {0, 0, frame};
          encoded->setValue(index, sounding(frame + 1) ? 1 : 2);
        }
        const int valid = (melLength + melFramesPerEncoderFrame - 1) / melFramesPerEncoderFrame;
        return ScriptedOutputs{
            {"encoder", encoded},
            {"encoder_length", MLMultiArray::create({1}, MLMultiArrayDataType::int32, valid)}};
      });

  const std::vector<std::int64_t> stateShape{config.decoderLayers, 1, config.decoderHidden};
  MLModelDescription decoderDescription;
  decoderDescription.inputDescriptions = {
      multiArrayFeature("targets", {1, 1}, MLMultiArrayDataType::int32),
      multiArrayFeature("target_length", {1}, MLMultiArrayDataType::int32),
      multiArrayFeature("h_in", stateShape, MLMultiArrayDataType::float32),
      multiArrayFeature("c_in", stateShape, MLMultiArrayDataType::float32)};
  decoderDescription.outputDescriptions = {
      multiArrayFeature("decoder", {1, 1, 1}, MLMultiArrayDataType::float32),
      multiArrayFeature("h_out", stateShape, MLMultiArrayDataType::float32),
      multiArrayFeature("c_out", stateShape, MLMultiArrayDataType::float32)};
  decoder_ = std::make_unique<platform::ml::testing::ScriptedModel>(
      root / ModelNames::ParakeetUnified::decoderFile, decoderDescription,
      [](const MLFeatureProvider& in, platform::ml::MLState*) {
        const double token = inputArray(in, "targets").value(0);
        return ScriptedOutputs{
            {"decoder", MLMultiArray::create({1, 1, 1}, MLMultiArrayDataType::float32, token)},
            {"h_out", copyOfArray(inputArray(in, "h_in"))},
            {"c_out", copyOfArray(inputArray(in, "c_in"))}};
      });

  MLModelDescription jointDescription;
  jointDescription.inputDescriptions = {
      multiArrayFeature("encoder_step", {1, 2, 1}, MLMultiArrayDataType::float32),
      multiArrayFeature("decoder_step", {1, 1, 1}, MLMultiArrayDataType::float32)};
  jointDescription.outputDescriptions = {
      multiArrayFeature("token_id", {1}, MLMultiArrayDataType::int32),
      multiArrayFeature("token_prob", {1}, MLMultiArrayDataType::float32)};
  joint_ = std::make_unique<platform::ml::testing::ScriptedModel>(
      root / ModelNames::ParakeetUnified::jointDecisionFile, jointDescription,
      [blank = config.blankIdx, failures = jointFailures_](const MLFeatureProvider& in,
                                                           platform::ml::MLState*) {
        throwIfFailing(*failures, "scripted joint failure");
        const long mark = std::lround(inputArray(in, "encoder_step").value(0));
        const long previous = std::lround(inputArray(in, "decoder_step").value(0));
        int token = blank;
        if (mark == 1 && previous != longToken) token = longToken;
        if (mark == 2 && previous != doubleToken) token = doubleToken;
        return ScriptedOutputs{
            {"token_id", MLMultiArray::create({1}, MLMultiArrayDataType::int32, token)},
            {"token_prob", MLMultiArray::create({1}, MLMultiArrayDataType::float32, 0.75)}};
      });
}

ScriptedUnifiedModels::~ScriptedUnifiedModels() = default;

int ScriptedUnifiedModels::encoderPredictions() const { return encoder_->predictionCount(); }

std::vector<float> ScriptedUnifiedModels::burstAudio(const UnifiedConfig& config, int frames,
                                                     const std::vector<int>& longOnsets,
                                                     const std::vector<int>& doubleOnsets) {
  std::vector<float> audio(static_cast<std::size_t>(frames) * config.frameSamples, 0.0f);
  const auto sound = [&](int frame) {
    for (int i = 0; i < config.frameSamples; ++i) {
      const std::size_t sample = static_cast<std::size_t>(frame) * config.frameSamples + i;
      if (sample >= audio.size()) return;
      audio[sample] =
          static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000.0 *
                                            static_cast<double>(sample) / config.sampleRate));
    }
  };
  for (int onset : longOnsets) {
    for (int frame = onset; frame < onset + 3; ++frame) sound(frame);
  }
  for (int onset : doubleOnsets) {
    sound(onset);
    sound(onset + 2);
  }
  return audio;
}

}  // namespace corvane::testing
