#include "whisper/decoding/feature_extractor.h"

#include <gtest/gtest.h>

#include "platform/error/error.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"
#include "whisper/core/whisper_error.h"
#include "whisper/decoding/audio_encoder.h"

namespace feature_extractor_test {
namespace {

using ferrowind::WhisperError;
using ferrowind::WhisperErrorKind;
using larkspur::MultiArray;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::testing::multiArrayFeature;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;

// A log-mel model over 8 samples that writes the sum of its window into every cell, and an
// encoder that doubles what it gets.
ScriptedModel scriptedMelModel() {
  platform::ml::MLModelDescription description;
  description.inputDescriptions = {multiArrayFeature("audio", {8}, MLMultiArrayDataType::float32)};
  description.outputDescriptions = {
      multiArrayFeature("melspectrogram_features", {1, 2, 1, 3}, MLMultiArrayDataType::float16)};
  return ScriptedModel(
      "/scripted/MelSpectrogram.mlmodelc", description,
      [](const platform::ml::MLFeatureProvider& input, auto*) {
        const auto& audio = platform::ml::testing::inputArray(input, "audio");
        double sum = 0;
        for (std::int64_t i = 0; i < audio.count(); ++i) sum += audio.value(i);
        return ScriptedOutputs{
            {"melspectrogram_features",
             MLMultiArray::create({1, 2, 1, 3}, MLMultiArrayDataType::float16, sum)}};
      });
}

ScriptedModel scriptedEncoderModel() {
  platform::ml::MLModelDescription description;
  description.inputDescriptions = {
      multiArrayFeature("melspectrogram_features", {1, 2, 1, 3}, MLMultiArrayDataType::float16)};
  description.outputDescriptions = {
      multiArrayFeature("encoder_output_embeds", {1, 384, 1, 1500}, MLMultiArrayDataType::float16)};
  return ScriptedModel("/scripted/AudioEncoder.mlmodelc", description,
                       [](const platform::ml::MLFeatureProvider& input, auto*) {
                         const auto& mel =
                             platform::ml::testing::inputArray(input, "melspectrogram_features");
                         return ScriptedOutputs{
                             {"encoder_output_embeds",
                              MLMultiArray::create({1, 384, 1, 1500}, MLMultiArrayDataType::float16,
                                                   2 * mel.value(0))}};
                       });
}

void expectWhisperError(const std::function<void()>& call, WhisperErrorKind kind,
                        const char* message) {
  try {
    call();
    ADD_FAILURE() << "expected: " << message;
  } catch (const WhisperError& error) {
    EXPECT_EQ(error.kind(), kind);
    EXPECT_STREQ(error.what(), message);
  }
}

TEST(FeatureExtractor, ShapesComeFromTheLoadedModel) {
  const ScriptedModel melModel = scriptedMelModel();
  const ScriptedModel encoderModel = scriptedEncoderModel();
  larkspur::FeatureExtractor extractor;
  larkspur::AudioEncoder encoder;
  EXPECT_EQ(extractor.melCount(), std::nullopt);
  EXPECT_EQ(extractor.windowSamples(), std::nullopt);
  EXPECT_EQ(encoder.embedSize(), std::nullopt);
  EXPECT_EQ(encoder.sequenceLength(), std::nullopt);

  extractor.setModel(platform::ml::MLModel::load("/scripted/MelSpectrogram.mlmodelc"));
  encoder.setModel(platform::ml::MLModel::load("/scripted/AudioEncoder.mlmodelc"));
  EXPECT_EQ(extractor.melCount(), 2);
  EXPECT_EQ(extractor.windowSamples(), 8);
  EXPECT_EQ(encoder.embedSize(), 384);
  EXPECT_EQ(encoder.sequenceLength(), 1500);
}

TEST(FeatureExtractor, AWindowGoesThroughBothModels) {
  const ScriptedModel melModel = scriptedMelModel();
  const ScriptedModel encoderModel = scriptedEncoderModel();
  larkspur::FeatureExtractor extractor;
  larkspur::AudioEncoder encoder;
  extractor.setModel(platform::ml::MLModel::load("/scripted/MelSpectrogram.mlmodelc"));
  encoder.setModel(platform::ml::MLModel::load("/scripted/AudioEncoder.mlmodelc"));

  const MultiArray window = MLMultiArray::create({8}, MLMultiArrayDataType::float32, 0.25);
  const MultiArray mel = extractor.logMelSpectrogram(window, {});
  ASSERT_NE(mel, nullptr);
  EXPECT_EQ(mel->value(5), 2.0);
  const MultiArray embeddings = encoder.encodeFeatures(mel, {});
  ASSERT_NE(embeddings, nullptr);
  EXPECT_EQ(embeddings->shape(), (std::vector<std::int64_t>{1, 384, 1, 1500}));
  EXPECT_EQ(embeddings->value(0), 4.0);
}

TEST(FeatureExtractor, ChecksArgumentThenModelThenCancellation) {
  larkspur::FeatureExtractor extractor;
  larkspur::AudioEncoder encoder;
  const MultiArray window = MLMultiArray::create({8}, MLMultiArrayDataType::float32);
  expectWhisperError([&] { extractor.logMelSpectrogram(nullptr, {}); },
                     WhisperErrorKind::audioProcessingFailed,
                     "FeatureExtractor input must be MLMultiArray");
  expectWhisperError([&] { encoder.encodeFeatures(nullptr, {}); },
                     WhisperErrorKind::audioProcessingFailed,
                     "AudioEncoder input must be MLMultiArray");
  expectWhisperError([&] { extractor.logMelSpectrogram(window, {}); },
                     WhisperErrorKind::modelsUnavailable, "Models are unavailable");
  expectWhisperError([&] { encoder.encodeFeatures(window, {}); },
                     WhisperErrorKind::modelsUnavailable, "Models are unavailable");

  const ScriptedModel melModel = scriptedMelModel();
  extractor.setModel(platform::ml::MLModel::load("/scripted/MelSpectrogram.mlmodelc"));
  std::stop_source stopped;
  stopped.request_stop();
  EXPECT_THROW(extractor.logMelSpectrogram(window, stopped.get_token()),
               platform::CancellationError);
  EXPECT_EQ(melModel.predictionCount(), 0);
}

}  // namespace
}  // namespace feature_extractor_test
