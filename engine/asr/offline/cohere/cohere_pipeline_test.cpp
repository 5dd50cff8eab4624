#include "engine/asr/offline/cohere/cohere_pipeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/asr/offline/cohere/cohere_asr_error.h"
#include "engine/asr/offline/cohere/testing/cohere_test_models.h"
#include "engine/asr/offline/cohere/testing/scripted_cohere_decoder.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"

namespace corvane {
namespace cohere_pipeline_test {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using Language = CohereAsrConfig::Language;
using Variant = CoherePipeline::DecoderVariant;

std::shared_ptr<const CohereMelSpectrogram> applicationMel() {
  return std::make_shared<const CohereMelSpectrogram>(CohereMelSpectrogram::Config{});
}

// A tone loud enough for the tiny encoder to call it speech.
std::vector<float> toneSamples(std::size_t count) {
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    samples[i] = 0.3f * std::sin(static_cast<float>(i) * 0.07f) * (i % 8000 < 4000 ? 1.0f : 0.1f);
  }
  return samples;
}

TEST(CoherePipelineTest, TheTinyModelSetTurnsSoundIntoTextAndSilenceIntoNothing) {
  for (const Variant variant : {Variant::v2, Variant::v1}) {
    const auto folder = testing::cohereTestModelsFolder();
    const auto models = CoherePipeline::loadModels(folder, folder, folder, variant,
                                                   platform::ml::MLComputeUnits::cpuOnly);
    CoherePipeline pipeline(applicationMel());
    const auto spoken =
        pipeline.transcribeSegment(toneSamples(48000), models, Language::english, 108, 1.1f, 3);
    EXPECT_EQ(spoken.text, "hello world");
    EXPECT_EQ(spoken.tokenIds, (std::vector<int>{20, 21}));
    EXPECT_GT(spoken.totalSeconds, 0.0);
    EXPECT_GE(spoken.totalSeconds, spoken.encoderSeconds + spoken.decoderSeconds);

    const auto silent = pipeline.transcribeSegment(std::vector<float>(16000, 0.0f), models,
                                                   Language::english, 1, 1.1f, 3);
    EXPECT_EQ(silent.text, "");
    EXPECT_TRUE(silent.tokenIds.empty());
  }
}

// A scripted encoder that records the valid frame count of every window it is given.
class CohereWindowsTest : public ::testing::Test {
 protected:
  CohereWindowsTest() {
    platform::ml::MLModelDescription description;
    using platform::ml::testing::multiArrayFeature;
    description.inputDescriptions = {
        multiArrayFeature("input_features", {1, 128, 3500}, MLMultiArrayDataType::float32),
        multiArrayFeature("feature_length", {1}, MLMultiArrayDataType::int32)};
    description.outputDescriptions = {
        multiArrayFeature("hidden_states", {1, 438, 4}, MLMultiArrayDataType::float32)};
    encoderScript = std::make_unique<platform::ml::testing::ScriptedModel>(
        "/models/windows/cohere_encoder.mlmodelc", description,
        [this](const platform::ml::MLFeatureProvider& input, platform::ml::MLState*) {
          windows.push_back(static_cast<int>(
              platform::ml::testing::inputArray(input, "feature_length").value(0)));
          return platform::ml::testing::ScriptedOutputs{
              {"hidden_states", MLMultiArray::create({1, 438, 4}, MLMultiArrayDataType::float32)}};
        });
    models.encoder = platform::ml::MLModel::load("/models/windows/cohere_encoder.mlmodelc");
    models.decoder = decoderScript.load();
  }

  std::vector<int> windows;
  std::unique_ptr<platform::ml::testing::ScriptedModel> encoderScript;
  testing::ScriptedCohereDecoder decoderScript{
      "/models/windows/cohere_decoder.mlmodelc",
      [](const testing::CohereDecoderStep&) { return testing::cohereOneHot(3); }};
  CoherePipeline::LoadedModels models;
  CoherePipeline pipeline{applicationMel()};
};

TEST_F(CohereWindowsTest, LongAudioIsDecodedInOverlappingWindows) {
  struct Case {
    std::size_t samples;
    std::vector<int> validFrames;
  };
  for (const Case& c :
       {Case{560000, {3500}}, Case{560001, {3500, 500}}, Case{1100000, {3500, 3500, 875}},
        Case{1040000, {3500, 3500}}, Case{1040001, {3500, 3500, 500}}}) {
    windows.clear();
    pipeline.transcribe(std::vector<float>(c.samples, 0.01f), models, Language::english, 108, 1.1f,
                        3);
    EXPECT_EQ(windows, c.validFrames) << c.samples;
  }
}

TEST_F(CohereWindowsTest, ASegmentLongerThanOneWindowKeepsItsEnd) {
  pipeline.transcribeSegment(std::vector<float>(640000, 0.01f), models, Language::english, 108,
                             1.1f, 3);
  EXPECT_EQ(windows, (std::vector<int>{3500, 1000}));
}

TEST_F(CohereWindowsTest, AudioWithoutAFullHopIsTooShort) {
  try {
    pipeline.transcribeSegment(std::vector<float>(159, 0.01f), models, Language::english, 108, 1.1f,
                               3);
    ADD_FAILURE() << "transcribed 159 samples";
  } catch (const CohereAsrError& error) {
    EXPECT_EQ(std::string(error.what()), "Invalid input: Audio too short to extract mel features");
  }
  EXPECT_TRUE(windows.empty());
  pipeline.transcribeSegment(std::vector<float>(160, 0.01f), models, Language::english, 108, 1.1f,
                             3);
  EXPECT_EQ(windows, std::vector<int>{1});
}

TEST_F(CohereWindowsTest, EncodeRefusesAMatrixSmallerThanTheEncoderInput) {
  CohereMelSpectrogram::Output features;
  features.mel.assign(128, std::vector<float>(3499, 0.0f));
  features.validFrames = 10;
  EXPECT_THROW(pipeline.encode(features, *models.encoder), CohereAsrError);
  features.mel.assign(127, std::vector<float>(3500, 0.0f));
  EXPECT_THROW(pipeline.encode(features, *models.encoder), CohereAsrError);
  EXPECT_TRUE(windows.empty());
  features.mel.assign(128, std::vector<float>(3500, 0.0f));
  EXPECT_EQ(pipeline.encode(features, *models.encoder).validFrames, 2);
}

}  // namespace cohere_pipeline_test
}  // namespace corvane
