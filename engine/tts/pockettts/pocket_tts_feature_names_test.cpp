#include <gtest/gtest.h>

#include "engine/tts/pockettts/pocket_tts_layer_keys.h"
#include "engine/tts/pockettts/pocket_tts_mimi_keys.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"

namespace corvane {
namespace pocket_tts_feature_names_test {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureProvider;
using platform::ml::MLModel;
using platform::ml::MLModelDescription;
using platform::ml::MLState;
using platform::ml::testing::multiArrayFeature;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;
using Shape = std::vector<std::int64_t>;
using Strings = std::vector<std::string>;

constexpr auto f32 = platform::ml::MLMultiArrayDataType::float32;

struct Outputs {
  std::vector<std::pair<std::string, Shape>> outputs;
  std::vector<std::pair<std::string, Shape>> inputs;
};

// A model that only has a description.
std::shared_ptr<MLModel> describedModel(const std::string& path, const Outputs& features,
                                        std::unique_ptr<ScriptedModel>& holder) {
  MLModelDescription description;
  for (const auto& [name, shape] : features.inputs) {
    description.inputDescriptions.push_back(multiArrayFeature(name, shape, f32));
  }
  for (const auto& [name, shape] : features.outputs) {
    description.outputDescriptions.push_back(multiArrayFeature(name, shape, f32));
  }
  MLFeatureDescription unconstrained;
  unconstrained.name = "no_constraint";
  description.outputDescriptions.push_back(unconstrained);
  holder = std::make_unique<ScriptedModel>(
      path, description, [](const MLFeatureProvider&, MLState*) { return ScriptedOutputs{}; });
  return MLModel::load(path);
}

Outputs conditionerOutputs(int caches, int positions) {
  Outputs features;
  for (int layer = caches - 1; layer >= 0; --layer) {
    features.outputs.push_back(
        {"new_cache_" + std::to_string(2 * layer + 1) + "_x", {2, 1, 512, 16, 64}});
  }
  for (int layer = positions - 1; layer >= 0; --layer) {
    features.outputs.push_back({"new_position_" + std::to_string(layer), {1}});
  }
  return features;
}

TEST(PocketTtsLayerKeysTest, DiscoversCachesAndPositionsInLayerOrder) {
  std::unique_ptr<ScriptedModel> holder;
  auto features = conditionerOutputs(11, 11);
  features.outputs.push_back({"unprefixed_b", {2, 1, 512, 16, 64}});
  features.outputs.push_back({"unprefixed_a", {2, 1, 512, 16, 64}});
  features.outputs.push_back({"new_position", {1}});
  features.outputs.push_back({"last", {1}});
  const auto model = describedModel("/models/cond.mlmodelc", features, holder);
  const auto keys = PocketTtsLayerKeys::discover(*model, false, 13, "cond_step");
  EXPECT_EQ(keys.cacheKeys[0], "new_cache_1_x");
  EXPECT_EQ(keys.cacheKeys[10], "new_cache_21_x");
  EXPECT_EQ(keys.cacheKeys[11], "unprefixed_a");
  EXPECT_EQ(keys.cacheKeys[12], "unprefixed_b");
  EXPECT_EQ(keys.positionKeys[9], "new_position_9");
  EXPECT_EQ(keys.positionKeys[10], "new_position_10");
  EXPECT_EQ(keys.positionKeys[11], "last");
  EXPECT_EQ(keys.positionKeys[12], "new_position");
  EXPECT_FALSE(keys.vCacheKeys.has_value());
  EXPECT_FALSE(keys.transformerOut.has_value());
}

TEST(PocketTtsLayerKeysTest, DiscoveryErrors) {
  struct Case {
    Outputs features;
    bool flowLM;
    PocketTtsLayerKeys::DiscoveryErrorKind kind;
    std::string description;
  };
  auto withTransformerOnly = conditionerOutputs(6, 6);
  withTransformerOnly.outputs.push_back({"hidden", {1, 1, 1024}});
  const Case cases[] = {
      {conditionerOutputs(5, 6), true, PocketTtsLayerKeys::DiscoveryErrorKind::shapeMismatch,
       "PocketTTS layer-key discovery on flowlm_step: expected 6 cache outputs, found 5"},
      {conditionerOutputs(6, 7), true, PocketTtsLayerKeys::DiscoveryErrorKind::positionMismatch,
       "PocketTTS layer-key discovery on flowlm_step: 6 cache outputs but 7 position outputs"},
      {withTransformerOnly, true, PocketTtsLayerKeys::DiscoveryErrorKind::missingFlowLMOutputs,
       "PocketTTS flowlm_step missing flowlm outputs (transformer=true, eos=false)"},
  };
  int index = 0;
  for (const auto& item : cases) {
    std::unique_ptr<ScriptedModel> holder;
    const auto model =
        describedModel("/models/lm" + std::to_string(index++) + ".mlmodelc", item.features, holder);
    try {
      PocketTtsLayerKeys::discover(*model, item.flowLM, 6, "flowlm_step");
      ADD_FAILURE() << "no error: " << item.description;
    } catch (const PocketTtsLayerKeys::DiscoveryError& error) {
      EXPECT_EQ(error.kind, item.kind);
      EXPECT_EQ(error.what(), item.description);
    }
  }
  std::unique_ptr<ScriptedModel> holder;
  const auto conditioner = describedModel("/models/cond6.mlmodelc", withTransformerOnly, holder);
  EXPECT_FALSE(PocketTtsLayerKeys::discover(*conditioner, false, 6, "cond_step").transformerOut);
}

TEST(PocketTtsLayerKeysTest, FixedNamesAndSortKeys) {
  const auto none = PocketTtsLayerKeys::fixedNames(0, true);
  EXPECT_TRUE(none.cacheKeys.empty());
  ASSERT_TRUE(none.vCacheKeys.has_value());
  EXPECT_TRUE(none.vCacheKeys->empty());
  EXPECT_EQ(none.transformerOut, "transformer_out");
  EXPECT_EQ(none.eosLogit, "is_eos");
  const auto two = PocketTtsLayerKeys::fixedNames(2, false);
  EXPECT_EQ(two.cacheKeys, (Strings{"new_k_cache0", "new_k_cache1"}));
  EXPECT_EQ(two.vCacheKeys, (Strings{"new_v_cache0", "new_v_cache1"}));
  EXPECT_EQ(two.positionKeys, (Strings{"new_position0", "new_position1"}));

  EXPECT_EQ(cacheLayerIndex("new_cache_5_k"), 2);
  EXPECT_EQ(cacheLayerIndex("new_cache_+3_k"), 1);
  EXPECT_EQ(cacheLayerIndex("new_cache_5"), std::nullopt);
  EXPECT_EQ(cacheLayerIndex("new_cache__x"), std::nullopt);
  EXPECT_EQ(trailingInteger("out_12"), 12);
  EXPECT_EQ(trailingInteger("out"), std::nullopt);
  EXPECT_EQ(trailingInteger("out_\u0663"), std::nullopt);  // an Arabic-Indic digit
  EXPECT_EQ(trailingInteger("out_99999999999999999999"), std::nullopt);
}

TEST(PocketTtsMimiKeysTest, PairsByNameThenByShapeInTrailingOrder) {
  std::unique_ptr<ScriptedModel> holder;
  const Outputs features{{{"audio", {1, 1, 1920}},
                          {"attn0_cache", {2, 8}},
                          {"out_12", {1, 512, 6}},
                          {"out_7", {1, 512, 6}},
                          {"extra", {3}}},
                         {{"latent", {1, 32}},
                          {"attn0_cache", {2, 8}},
                          {"res0_conv1_prev", {1, 512, 6}},
                          {"res0_conv0_prev", {1, 512, 6}},
                          {"not_in_order", {4}}}};
  const auto model = describedModel("/models/mimi.mlmodelc", features, holder);
  const auto keys = PocketTtsMimiKeys::discover(*model);
  EXPECT_EQ(keys.audioOutput, "audio");
  EXPECT_EQ(keys.stateMapping,
            (std::vector<PocketTtsMimiKeys::StatePair>{{"attn0_cache", "attn0_cache"},
                                                       {"res0_conv0_prev", "out_7"},
                                                       {"res0_conv1_prev", "out_12"}}));
  EXPECT_EQ(keys.stateShapes.size(), 4U);
  EXPECT_FALSE(keys.stateShapes.contains("latent"));
  EXPECT_EQ(keys.stateShapes.at("not_in_order"), (Shape{4}));
}

TEST(PocketTtsMimiKeysTest, DiscoveryErrors) {
  std::unique_ptr<ScriptedModel> holder;
  const auto noAudio =
      describedModel("/models/mimi_a.mlmodelc", {{{"audio", {1, 1920}}}, {}}, holder);
  try {
    PocketTtsMimiKeys::discover(*noAudio);
    ADD_FAILURE() << "no error";
  } catch (const PocketTtsMimiKeys::DiscoveryError& error) {
    EXPECT_STREQ(error.what(), "PocketTTS Mimi decoder is missing a [1, 1, 1920] audio output");
  }
  std::unique_ptr<ScriptedModel> second;
  const auto unmatched = describedModel(
      "/models/mimi_b.mlmodelc",
      {{{"audio", {1, 1, 1920}}, {"other", {1, 512, 5}}}, {{"conv0_prev", {1, 512, 6}}}}, second);
  try {
    PocketTtsMimiKeys::discover(*unmatched);
    ADD_FAILURE() << "no error";
  } catch (const PocketTtsMimiKeys::DiscoveryError& error) {
    EXPECT_EQ(error.kind, PocketTtsMimiKeys::DiscoveryErrorKind::unmatchedStateInput);
    EXPECT_STREQ(error.what(),
                 "PocketTTS Mimi decoder: no output of shape [1, 512, 6] for state input "
                 "'conv0_prev'");
  }
}

}  // namespace pocket_tts_feature_names_test
}  // namespace corvane
