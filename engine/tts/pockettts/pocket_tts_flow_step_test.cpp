#include "engine/tts/pockettts/pocket_tts_flow_step.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/tts/pockettts/pocket_tts_error.h"
#include "engine/tts/pockettts/pocket_tts_layer_keys.h"
#include "engine/tts/pockettts/pocket_tts_model_inputs.h"
#include "engine/tts/pockettts/seeded_rng.h"
#include "engine/tts/pockettts/testing/pocket_tts_scripted_models.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/testing/scripted_features.h"

namespace corvane::PocketTtsSynthesizer {
namespace pocket_tts_flow_step_test {

using platform::ml::MLFeatureProvider;
using platform::ml::MLModel;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLState;
using platform::ml::testing::multiArrayFeature;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;

TEST(FlowNoiseTest, MatchesTheReferenceDrawsAndBoxMuller) {
  // tools/engine/pockettts/seeded_rng_reference.py 7
  SeededRNG draws(7);
  const std::uint32_t expectedDraws[] = {5175670, 5195821, 9776250, 1998962, 8279043, 11936140};
  for (const auto expected : expectedDraws) EXPECT_EQ(boundedDraw(draws, (1U << 24) + 1), expected);

  SeededRNG generator(7);
  const auto noise = flowNoise(generator, 0.7F);
  const float expectedNoise[] = {-0.47007221F, 0.637043715F, -0.238513738F, -0.416117519F,
                                 0.570771992F, -0.45234099F, -0.879460752F, 1.38551724F};
  ASSERT_EQ(noise.size(), 32U);
  for (std::size_t index = 0; index < 8; ++index) {
    EXPECT_NEAR(noise[index], expectedNoise[index], 1e-6F) << index;
  }
}

TEST(FlowNoiseTest, ZeroTemperatureStillAdvancesTheGenerator) {
  SeededRNG generator(3);
  const auto noise = flowNoise(generator, 0.0F);
  for (const float value : noise) EXPECT_EQ(value, 0.0F);
  SeededRNG fresh(3);
  for (int draw = 0; draw < 64; ++draw) fresh.next();
  // At least 64 draws were taken; with this seed no draw was rejected.
  EXPECT_EQ(generator.next(), fresh.next());
}

TEST(FlowStepTest, StepAdvancesTheCacheAndReadsTheLogit) {
  testing::PocketTtsScriptedModels scripted(2);
  scripted.eosAtPosition = 5;
  auto state = emptyKVCacheState(2, false);
  const auto bos = makeBosEmbeddingArray(std::vector<float>(32, 1.0F));
  const auto step = runFlowLMStep(makeNaNLatentInput(), bos, state, *scripted.flowLMStep(),
                                  scripted.flowLMKeys());
  EXPECT_EQ(step.transformerOut->value(1023), 0);
  EXPECT_EQ(step.eosLogit, -10);
  EXPECT_TRUE(scripted.sawBosEmbedding);
  EXPECT_EQ(currentKVCachePosition(state.positions), 1);

  // A model whose keys list value caches takes no "bos_emb".
  auto splitKeys = scripted.flowLMKeys();
  splitKeys.vCacheKeys = std::vector<std::string>{"new_cache_out0", "new_cache_out1"};
  runFlowLMStep(makeNaNLatentInput(), bos, state, *scripted.flowLMStep(), splitKeys);
  EXPECT_FALSE(scripted.sawBosEmbedding);
}

TEST(FlowStepTest, FailuresBeforeAndAfterThePrediction) {
  testing::PocketTtsScriptedModels scripted(1);
  const auto bos = makeBosEmbeddingArray(std::vector<float>(32));
  auto full = kvCacheStateFromSnapshot({{{}, 512}}, 0, 1, false);
  EXPECT_THROW(
      runFlowLMStep(makeNaNLatentInput(), bos, full, *scripted.flowLMStep(), scripted.flowLMKeys()),
      PocketTTSError);
  auto state = emptyKVCacheState(1, false);
  try {
    runFlowLMStep(makeNaNLatentInput(), bos, state, *scripted.flowLMStep(),
                  scripted.conditionerKeys());
    FAIL() << "no error";
  } catch (const PocketTTSError& error) {
    EXPECT_STREQ(error.what(),
                 "Processing failed: flowlm_step layer keys missing transformer/eos outputs");
  }
  EXPECT_EQ(scripted.flowLMPredictions, 0);
}

TEST(FlowDecoderTest, SameSeedSameLatentAndTheFirstNameRule) {
  testing::PocketTtsScriptedModels scripted(1);
  const auto transformerOut = MLMultiArray::create({1, 1, 1024}, MLMultiArrayDataType::float32, 2);
  SeededRNG first(11);
  SeededRNG second(11);
  const auto latent = runFlowDecoder(*transformerOut, *scripted.flowDecoder(), first, 0.7F);
  EXPECT_EQ(latent, runFlowDecoder(*transformerOut, *scripted.flowDecoder(), second, 0.7F));
  SeededRNG noiseOnly(11);
  EXPECT_FLOAT_EQ(latent[5], 2 + flowNoise(noiseOnly, 0.7F)[5]);

  // A decoder whose one output has another name, in half precision, still serves.
  MLModelDescription description;
  description.inputDescriptions = {
      multiArrayFeature("transformer_out", {1, 1024}, MLMultiArrayDataType::float32),
      multiArrayFeature("latent_init", {1, 32}, MLMultiArrayDataType::float32)};
  description.outputDescriptions = {
      multiArrayFeature("out", {1, 32}, MLMultiArrayDataType::float16)};
  ScriptedModel renamed(
      "/models/renamed_decoder.mlmodelc", description, [](const MLFeatureProvider&, MLState*) {
        return ScriptedOutputs{
            {"out", MLMultiArray::create({1, 32}, MLMultiArrayDataType::float16, 0.25)}};
      });
  SeededRNG third(11);
  const auto converted =
      runFlowDecoder(*transformerOut, *MLModel::load("/models/renamed_decoder.mlmodelc"), third, 1);
  EXPECT_EQ(converted[31], 0.25F);

  // A transformer output too short for the decoder's row is refused, not read past.
  const auto shortOutput = MLMultiArray::create({1, 10}, MLMultiArrayDataType::float32);
  SeededRNG fourth(11);
  EXPECT_THROW(runFlowDecoder(*shortOutput, *scripted.flowDecoder(), fourth, 1), PocketTTSError);
}

}  // namespace pocket_tts_flow_step_test
}  // namespace corvane::PocketTtsSynthesizer
