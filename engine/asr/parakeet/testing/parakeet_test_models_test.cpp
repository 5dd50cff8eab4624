#include "engine/asr/parakeet/testing/parakeet_test_models.h"

#include <gtest/gtest.h>

#include "engine/asr/parakeet/asr_models.h"
#include "engine/asr/parakeet/mlmodel_configuration_utils.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using platform::ml::MLModel;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using V = AsrModelVersion;

std::shared_ptr<MLMultiArray> array(std::vector<std::int64_t> shape, MLMultiArrayDataType type,
                                    double value = 0) {
  return MLMultiArray::create(std::move(shape), type, value);
}

std::shared_ptr<MLMultiArray> output(const platform::ml::MLFeatureProvider& provider,
                                     const std::string& name) {
  const auto value = provider.featureValue(name);
  if (!value || !value->multiArrayValue()) throw std::runtime_error("no output " + name);
  return value->multiArrayValue();
}

// The documented contract other tests build on: what each tiny model computes.
class ParakeetTestModelsTest : public ::testing::Test {
 protected:
  static std::shared_ptr<MLModel> model(V version, const std::string& name) {
    return MLModel::load(testing::parakeetTestModelFolder(version) / name);
  }

  // 240000 samples of silence but for frame 3: token 5 (value 6), duration bin 2, probability
  // 0.75, and top-K candidates 11..14 with logits 0.5..2.0.
  static std::shared_ptr<MLMultiArray> audio() {
    auto samples = array({1, 240000}, MLMultiArrayDataType::float32);
    const std::int64_t at = 1280 * 3;
    const double values[] = {6, 2, 0.25, 11, 12, 13, 14, 0.5, 1.0, 1.5, 2.0};
    for (std::size_t i = 0; i < std::size(values); ++i) samples->setValue(at + i, values[i]);
    return samples;
  }

  static std::shared_ptr<MLMultiArray> length(int value) {
    return array({1}, MLMultiArrayDataType::int32, value);
  }
};

TEST_F(ParakeetTestModelsTest, SplitFrontEndTurnsSamplesIntoSteerableFrames) {
  const auto pre = model(V::v3, "Preprocessor.mlmodelc");
  const auto mel = pre->prediction(
      *makeFeatureProvider({{"audio_signal", audio()}, {"audio_length", length(40000)}}));
  EXPECT_EQ(output(*mel, "mel")->shape(), (std::vector<std::int64_t>{1, 128, 1501}));
  EXPECT_EQ(output(*mel, "mel_length")->value(0), 251);

  const auto encoded = model(V::v3, "Encoder.mlmodelc")->prediction(*mel);
  const auto encoder = output(*encoded, "encoder");
  EXPECT_EQ(encoder->dataType(), MLMultiArrayDataType::float32);
  ASSERT_EQ(encoder->shape(), (std::vector<std::int64_t>{1, 1024, 188}));
  EXPECT_EQ(output(*encoded, "encoder_length")->value(0), 32);
  const std::int64_t frame3channel0[] = {0, 0, 3};
  const std::int64_t frame3channel129[] = {0, 129, 3};
  const std::int64_t frame4channel0[] = {0, 0, 4};
  EXPECT_EQ(encoder->value(frame3channel0), 6);
  EXPECT_EQ(encoder->value(frame3channel129), 2);
  EXPECT_EQ(encoder->value(frame4channel0), 0);
}

TEST_F(ParakeetTestModelsTest, FusedFrontEndGivesTheEncoderOutputDirectly) {
  const auto pre = model(V::tdtCtc110m, "Preprocessor.mlmodelc");
  const auto encoded = pre->prediction(
      *makeFeatureProvider({{"audio_signal", audio()}, {"audio_length", length(240000)}}));
  EXPECT_EQ(output(*encoded, "encoder")->shape(), (std::vector<std::int64_t>{1, 512, 188}));
  EXPECT_EQ(output(*encoded, "encoder_length")->value(0), 188);
}

TEST_F(ParakeetTestModelsTest, JointEmitsTheTokenDurationAndProbabilityOfTheFrame) {
  const struct {
    V version;
    const char* joint;
    int hidden;
    int blank;
    bool topK;
  } cases[] = {{V::v2, "JointDecision.mlmodelc", 1024, 1024, false},
               {V::v3, "JointDecisionv3.mlmodelc", 1024, 8192, true},
               {V::tdtCtc110m, "JointDecision.mlmodelc", 512, 1024, false},
               {V::tdtJa, "Jointerv2.mlmodelc", 1024, 3072, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.joint);
    const auto joint = model(c.version, c.joint);
    auto step = array({1, c.hidden, 1}, MLMultiArrayDataType::float32);
    const auto decoderStep = array({1, 640, 1}, MLMultiArrayDataType::float32);
    const auto inputs =
        makeFeatureProvider({{"encoder_step", step}, {"decoder_step", decoderStep}});

    const auto silent = joint->prediction(*inputs);
    EXPECT_EQ(output(*silent, "token_id")->dataType(), MLMultiArrayDataType::int32);
    EXPECT_EQ(output(*silent, "token_id")->value(0), c.blank);
    EXPECT_EQ(output(*silent, "duration")->value(0), 0);
    EXPECT_EQ(output(*silent, "token_prob")->value(0), 1.0);

    const double values[] = {6, 2, 0.25, 11, 12, 13, 14, 0.5, 1.0, 1.5, 2.0};
    for (std::size_t i = 0; i < std::size(values); ++i) step->setValue(i, values[i]);
    const auto spoken = joint->prediction(*inputs);
    EXPECT_EQ(output(*spoken, "token_id")->count(), 1);
    EXPECT_EQ(output(*spoken, "token_id")->value(0), 5);
    EXPECT_EQ(output(*spoken, "duration")->value(0), 2);
    EXPECT_FLOAT_EQ(static_cast<float>(output(*spoken, "token_prob")->value(0)), 0.75f);
    EXPECT_EQ(spoken->featureValue("top_k_ids").has_value(), c.topK);
    if (c.topK) {
      const auto ids = output(*spoken, "top_k_ids");
      const auto logits = output(*spoken, "top_k_logits");
      EXPECT_EQ(ids->dataType(), MLMultiArrayDataType::int32);
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(ids->value(k), 11 + k);
        EXPECT_EQ(logits->value(k), 0.5 * (k + 1));
      }
    }

    step->setValue(1, 9);  // durations are clipped to the last bin
    EXPECT_EQ(output(*joint->prediction(*inputs), "duration")->value(0), 4);
  }
}

TEST_F(ParakeetTestModelsTest, DecoderProjectsTheTokenAndCarriesItsState) {
  const struct {
    V version;
    const char* decoder;
    int layers;
  } cases[] = {{V::v3, "Decoder.mlmodelc", 2},
               {V::tdtCtc110m, "Decoder.mlmodelc", 1},
               {V::tdtJa, "Decoderv2.mlmodelc", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.decoder);
    const auto decoder = model(c.version, c.decoder);
    const auto h = array({c.layers, 1, 640}, MLMultiArrayDataType::float32, 1.5);
    const auto cell = array({c.layers, 1, 640}, MLMultiArrayDataType::float32, 2.0);
    const auto result = decoder->prediction(
        *makeFeatureProvider({{"targets", array({1, 1}, MLMultiArrayDataType::int32, 5)},
                              {"target_length", length(1)},
                              {"h_in", h},
                              {"c_in", cell}}));
    const auto projection = output(*result, "decoder");
    ASSERT_EQ(projection->shape(), (std::vector<std::int64_t>{1, 640, 1}));
    EXPECT_EQ(projection->value(639), 5);
    EXPECT_EQ(output(*result, "h_out")->value(640 * c.layers - 1), 6.5);
    EXPECT_EQ(output(*result, "c_out")->value(0), 3.0);
  }
}

TEST_F(ParakeetTestModelsTest, EveryVersionFolderHoldsItsFilesAndVocabulary) {
  for (const V version : allAsrModelVersions()) {
    SCOPED_TRACE(caseName(version));
    const fs::path folder = testing::parakeetTestModelFolder(version);
    EXPECT_TRUE(AsrModels::modelsExist(folder, version, ParakeetEncoderPrecision::int8));
    const auto vocabulary = AsrModels::loadVocabulary(
        folder / AsrModels::modelFileNames(version, ParakeetEncoderPrecision::int8).vocabulary);
    ASSERT_EQ(vocabulary.size(), static_cast<std::size_t>(blankId(version)));
    EXPECT_EQ(vocabulary.at(1), ".");
    EXPECT_EQ(vocabulary.at(5), "\u2581\u043f\u0440\u0438\u0432\u0435\u0442");
    EXPECT_EQ(vocabulary.at(7), "s");
    EXPECT_EQ(vocabulary.at(blankId(version) - 1),
              "\u2581w" + std::to_string(blankId(version) - 1));
  }
  for (const auto precision : allParakeetEncoderPrecisions()) {
    EXPECT_TRUE(AsrModels::modelsExist(testing::parakeetTestModelFolder(V::v3), V::v3, precision));
  }
}

}  // namespace
}  // namespace corvane
