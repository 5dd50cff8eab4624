#include "whisper/decoding/model_features.h"

#include <gtest/gtest.h>

#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"
#include "whisper/core/whisper_error.h"
#include "whisper/decoding/whisper_ml_model.h"

namespace model_features_test {
namespace {

using larkspur::MultiArray;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using Names = std::set<std::string>;

MultiArray array() { return MLMultiArray::create({1}, MLMultiArrayDataType::int32); }

TEST(ModelFeatures, InputsAnswerExactlyTheirOwnNames) {
  const larkspur::TextDecoderInput decoder(array(), array(), array(), array(), array(), array(),
                                           array());
  EXPECT_EQ(decoder.featureNames(),
            (Names{"input_ids", "cache_length", "key_cache", "value_cache", "kv_cache_update_mask",
                   "encoder_output_embeds", "decoder_key_padding_mask"}));
  const larkspur::TextDecoderCachePrefillInput prefill(array(), array());
  EXPECT_EQ(prefill.featureNames(), (Names{"task", "language"}));

  const MultiArray audio = array();
  const larkspur::MelSpectrogramInput mel(audio);
  ASSERT_TRUE(mel.featureValue("audio"));
  EXPECT_EQ(mel.featureValue("audio")->multiArrayValue(), audio);
  EXPECT_FALSE(mel.featureValue("Audio"));
  EXPECT_FALSE(prefill.featureValue("Task"));
}

TEST(ModelFeatures, AFieldReplacedBetweenPredictionsIsWhatTheNextOneReads) {
  larkspur::TextDecoderInput input(array(), array(), array(), array(), array(), array(), array());
  const MultiArray replacement = array();
  input.cache_length = replacement;
  EXPECT_EQ(input.featureValue("cache_length")->multiArrayValue(), replacement);
}

TEST(ModelFeatures, DecoderOutputWithoutAlignmentHeadsStillReadsItsCaches) {
  const larkspur::TextDecoderOutput output(array(), array(), array());
  EXPECT_EQ(output.featureNames(), (Names{"logits", "key_cache_updates", "value_cache_updates"}));
  EXPECT_EQ(output.alignment_heads_weights(), nullptr);
  EXPECT_NE(output.key_cache_updates(), nullptr);

  const larkspur::TextDecoderOutput partial(
      std::make_shared<platform::ml::MLDictionaryFeatureProvider>(
          std::map<std::string, MultiArray>{{"logits", array()}}));
  EXPECT_NE(partial.logits(), nullptr);
  const larkspur::TextDecoderOutput withoutLogits(
      std::make_shared<platform::ml::MLDictionaryFeatureProvider>(
          std::map<std::string, MultiArray>{{"key_cache_updates", array()}}));
  EXPECT_EQ(withoutLogits.logits(), nullptr);
  try {
    partial.value_cache_updates();
    FAIL() << "a missing required output must be reported";
  } catch (const ferrowind::WhisperError& error) {
    EXPECT_EQ(error.kind(), ferrowind::WhisperErrorKind::modelsUnavailable);
    EXPECT_STREQ(error.what(), "Model output lacks value_cache_updates");
  }
}

TEST(WhisperMLModel, PrewarmLoadKeepsNothingAndUnloadDropsTheModel) {
  platform::ml::MLModelDescription description;
  description.inputDescriptions = {
      platform::ml::testing::multiArrayFeature("audio", {4}, MLMultiArrayDataType::float32)};
  const platform::ml::testing::ScriptedModel scripted(
      "/scripted/MelSpectrogram.mlmodelc", description,
      [](const auto&, auto*) { return platform::ml::testing::ScriptedOutputs{}; });
  larkspur::WhisperMLModel wrapper;
  EXPECT_EQ(wrapper.modelState(), ferrowind::ModelState::unloaded);

  wrapper.loadModel("/scripted/MelSpectrogram.mlmodelc", platform::ml::MLComputeUnits::cpuOnly,
                    true);
  EXPECT_EQ(wrapper.model(), nullptr);
  EXPECT_EQ(wrapper.modelState(), ferrowind::ModelState::unloaded);

  wrapper.loadModel("/scripted/MelSpectrogram.mlmodelc", platform::ml::MLComputeUnits::cpuOnly,
                    false);
  EXPECT_EQ(wrapper.modelState(), ferrowind::ModelState::loaded);
  ASSERT_EQ(scripted.loads().size(), 2u);
  EXPECT_EQ(scripted.loads()[1].computeUnits, platform::ml::MLComputeUnits::cpuOnly);

  wrapper.unloadModel();
  EXPECT_EQ(wrapper.modelState(), ferrowind::ModelState::unloaded);
}

TEST(WhisperMLModel, AFailedLoadKeepsTheModelItHad) {
  larkspur::WhisperMLModel wrapper;
  EXPECT_ANY_THROW(
      wrapper.loadModel("/nowhere/Missing.mlmodelc", platform::ml::MLComputeUnits::all, false));
  EXPECT_EQ(wrapper.modelState(), ferrowind::ModelState::unloaded);
}

}  // namespace
}  // namespace model_features_test
