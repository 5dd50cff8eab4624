#include "engine/models/model_names.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {
namespace {

using ModelNames::NameSet;

bool contains(const NameSet& set, std::string_view name) { return set.contains(std::string(name)); }

TEST(ModelNamesTest, ParakeetEncoderPrecisionPicksTheEncoder) {
  const NameSet v2 = ModelNames::ASR::requiredModels(ParakeetEncoderPrecision::int8V2);
  EXPECT_EQ(v2, ModelNames::makeNameSet({"Preprocessor.mlmodelc", "Encoder_v2.mlmodelc",
                                         "Decoder.mlmodelc", "JointDecisionv3.mlmodelc"}));
  EXPECT_EQ(parakeetEncoderPrecisionFromRawValue("int8-v2"), ParakeetEncoderPrecision::int8V2);
  EXPECT_EQ(parakeetEncoderPrecisionFromRawValue("int8v2"), std::nullopt);
  EXPECT_EQ(parakeetEncoderPrecisionFromRawValue("INT4"), std::nullopt);
  EXPECT_EQ(encoderFile(ParakeetEncoderPrecision::int4), "EncoderInt4.mlmodelc");
  EXPECT_EQ(allParakeetEncoderPrecisions().size(), 3u);
}

struct VariantCase {
  std::optional<std::string> variant;
  NameSet expected;
};

TEST(ModelNamesTest, SenseVoiceVariants) {
  const VariantCase cases[] = {
      {"int8", {"SenseVoicePreprocessor.mlmodelc", "SenseVoiceSmall_int8.mlmodelc"}},
      {"fp32", {"SenseVoicePreprocessor.mlmodelc", "SenseVoiceSmall_fp32.mlmodelc"}},
      {"INT8", ModelNames::SenseVoice::requiredModels()},
      {"", ModelNames::SenseVoice::requiredModels()},
      {std::nullopt, ModelNames::SenseVoice::requiredModels()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ModelNames::SenseVoice::requiredModelsForVariant(c.variant), c.expected)
        << c.variant.value_or("none");
  }
}

TEST(ModelNamesTest, ParakeetUnifiedAddsOnlyTheOfflineEncoder) {
  const NameSet base = {"parakeet_unified_decoder.mlmodelc",
                        "parakeet_unified_joint_decision_single_step.mlmodelc", "vocab.json",
                        "metadata.json"};
  const auto with = [&](std::string_view encoder) {
    NameSet set = base;
    set.emplace(encoder);
    return set;
  };
  const VariantCase cases[] = {
      {"offline-fp16", with("parakeet_unified_encoder.mlmodelc")},
      {"offline", with("parakeet_unified_encoder_int8.mlmodelc")},
      {"offline-int8", with("parakeet_unified_encoder_int8.mlmodelc")},
      {"streaming-fp16", base},
      {std::nullopt, base},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ModelNames::ParakeetUnified::requiredModels(c.variant), c.expected)
        << c.variant.value_or("none");
  }
  EXPECT_EQ(
      ModelNames::ParakeetUnified::streamingEncoderFile(UnifiedEncoderPrecision::fp16, "70_13_13"),
      ModelNames::ParakeetUnified::defaultStreamingEncoderFp16File);
  EXPECT_EQ(
      ModelNames::ParakeetUnified::streamingEncoderFile(UnifiedEncoderPrecision::int8, "70_13_13"),
      ModelNames::ParakeetUnified::defaultStreamingEncoderInt8File);
}

TEST(ModelNamesTest, LocalVqeVariantTagSelectsOneFile) {
  EXPECT_EQ(
      ModelNames::LocalVQE::compiledModelFile(LocalVqeVariant::v13, LocalVqeChunk::realtime16ms),
      "localvqe-v1.3-4.8M-16ms.mlmodelc");
  EXPECT_EQ(ModelNames::LocalVQE::variantTag(LocalVqeVariant::v12, LocalVqeChunk::batch256ms),
            "v1.2-256ms");
  const NameSet all = ModelNames::LocalVQE::allModelFiles();
  EXPECT_EQ(all.size(), 4u);
  const VariantCase cases[] = {
      {"v1.2-256ms", {"localvqe-v1.2-1.3M-256ms.mlmodelc"}},
      {"v1.2-128ms", all},
      {"localvqe-v1.2-1.3M-256ms", all},
      {std::nullopt, all},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ModelNames::LocalVQE::requiredModels(c.variant), c.expected)
        << c.variant.value_or("none");
  }
}

TEST(ModelNamesTest, CanaryPrecisionPicksEncoderAndDecoder) {
  EXPECT_EQ(
      ModelNames::Canary::requiredModels(CanaryPrecision::int8),
      ModelNames::makeNameSet({"Preprocessor.mlmodelc", "Projection.mlmodelc",
                               "EncoderInt8.mlmodelc", "DecoderInt8.mlmodelc", "vocab.json"}));
  EXPECT_TRUE(
      contains(ModelNames::Canary::requiredModels(CanaryPrecision::fp16), "Decoder.mlmodelc"));
  EXPECT_EQ(canaryPrecisionFromRawValue("fp16"), CanaryPrecision::fp16);
  EXPECT_EQ(canaryPrecisionFromRawValue("FP16"), std::nullopt);
}

TEST(ModelNamesTest, SortformerFiles) {
  using namespace ModelNames::Sortformer;
  EXPECT_EQ(streamingModelFile(ModelPrecision::palettized, Variant::balancedV2_1),
            "v3/palettized/SortformerNvidiaLow_v2.1.mlmodelc");
  EXPECT_EQ(streamingModelFile(Variant::balancedV2_1, ModelPrecision::palettized),
            "v3/palettized/SortformerNvidiaLow_v2.1.mlmodelc");
  EXPECT_EQ(fp16ModelFile(Variant::fastV2_1), defaultModelFile);
  EXPECT_EQ(offlineModelFile(ModelPrecision::fp16), "v3/fp16/SortformerOffline_v2.1.mlmodelc");
  EXPECT_EQ(modelPrecisionFromRawValue("palettized"), ModelPrecision::palettized);
  EXPECT_EQ(modelPrecisionFromRawValue("int8"), std::nullopt);
  const NameSet& required = requiredModels();
  EXPECT_EQ(required.size(), 7u);
  for (const auto& name : required) EXPECT_TRUE(name.starts_with("v3/fp16/")) << name;
  EXPECT_TRUE(contains(required, "v3/fp16/SortformerEfficient_v2.1.mlmodelc"));
}

TEST(ModelNamesTest, LseendNames) {
  using namespace ModelNames::LSEEND;
  EXPECT_EQ(stepSizeFromRawValue(0), std::nullopt);
  EXPECT_EQ(stepSizeFromRawValue(6), std::nullopt);
  EXPECT_EQ(stepSizeFromRawValue(5), StepSize::step500ms);
  EXPECT_EQ(modelFile(StepSize::step300ms, Variant::callhome), "300ms/ls_eend_ch_300ms.mlmodelc");
  EXPECT_EQ(defaultModelFiles(), std::vector<std::string>{"100ms/ls_eend_dih3_100ms.mlmodelc"});
  EXPECT_EQ(repo(Variant::dihard2), Repo::lseendDihard2);
  EXPECT_EQ(requiredModels().size(), 20u);
  EXPECT_TRUE(contains(requiredModels(), "500ms/ls_eend_ami_500ms.mlmodelc"));
}

TEST(ModelNamesTest, PocketTtsPlacementsAndPrecisions) {
  using namespace ModelNames::PocketTTS;
  EXPECT_FALSE(contains(requiredModels(PocketTtsPrecision::int8, PocketTtsModelPlacement::ane),
                        flowlmStepV2File));
  EXPECT_TRUE(contains(requiredModels(PocketTtsPrecision::int8, PocketTtsModelPlacement::gpu),
                       flowlmStepV2File));
  EXPECT_EQ(requiredModels(PocketTtsPrecision::fp16, PocketTtsModelPlacement::aneState),
            ModelNames::makeNameSet({pocketStateFile, mimiDecoderFile, constantsFolder}));
  EXPECT_EQ(defaultRequiredModels(), requiredModels(PocketTtsPrecision::fp16));
}

TEST(ModelNamesTest, StyleTts2Buckets) {
  using namespace ModelNames::StyleTTS2;
  EXPECT_TRUE(bucketModels(96).empty());
  EXPECT_EQ(bucketModels(128), ModelNames::makeNameSet({bertT128File, diffusionSamplerT128File}));
  EXPECT_EQ(requiredModels().size(), 8u);
  EXPECT_EQ(allModels().size(), 14u);
}

TEST(ModelNamesTest, Supertonic3VectorEstimatorVariants) {
  using namespace ModelNames::Supertonic3;
  EXPECT_EQ(vectorEstimatorFile(std::nullopt, std::nullopt), "VectorEstimator.mlmodelc");
  EXPECT_EQ(vectorEstimatorFile(std::nullopt, 256),
            "VectorEstimatorVariants/VectorEstimator_L256.mlmodelc");
  const NameSet ane = requiredModels("ane-q4");
  EXPECT_EQ(ane.size(), 8u);
  EXPECT_TRUE(contains(ane, "VectorEstimatorVariants/VectorEstimator_L512_q4.mlmodelc"));
  EXPECT_FALSE(contains(ane, defaultVectorEstimatorFile));
  EXPECT_TRUE(
      contains(requiredModels("dyn-"), "VectorEstimatorVariants/VectorEstimator_.mlmodelc"));
  for (const char* upper : {"ANE-q4", "DYN-q4"}) {
    const NameSet set = requiredModels(std::string(upper));
    EXPECT_EQ(set.size(), 6u) << upper;
    EXPECT_TRUE(contains(set, defaultVectorEstimatorFile)) << upper;
  }
}

class LuxTtsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* value = getenv(kVariable)) previous_ = value;
  }
  void TearDown() override {
    if (previous_) {
      setenv(kVariable, previous_->c_str(), 1);
    } else {
      unsetenv(kVariable);
    }
  }
  static constexpr const char* kVariable = "CORVANE_LUXTTS_VARIANT";
  std::optional<std::string> previous_;
};

TEST_F(LuxTtsTest, BackendComesFromTheEnvironmentUnlessGiven) {
  struct Case {
    std::optional<std::string> environment;
    std::optional<std::string> backend;
    std::string folder;
  };
  const Case cases[] = {
      {" ANE\n", std::nullopt, "ane"},     {"tpu", std::nullopt, "gpu"}, {"", std::nullopt, "gpu"},
      {std::nullopt, std::nullopt, "gpu"}, {"ane", "GPU", "GPU"},
  };
  for (const auto& c : cases) {
    if (c.environment) {
      setenv(kVariable, c.environment->c_str(), 1);
    } else {
      unsetenv(kVariable);
    }
    const NameSet set = ModelNames::LuxTts::requiredModels(c.backend);
    EXPECT_EQ(set, ModelNames::makeNameSet(
                       {c.folder + "/TextEncoder.mlmodelc", c.folder + "/FmDecoder.mlmodelc",
                        "vocoder/Vocoder282.mlmodelc", "vocoder/Vocoder555.mlmodelc", "tokens.txt",
                        "config.json"}))
        << c.environment.value_or("unset");
  }
}

TEST(ModelNamesTest, ChatterboxNanoCapacityAndAssets) {
  using namespace ModelNames::ChatterboxNano;
  EXPECT_EQ(requiredModelsForCapacity(ChatterboxNanoOutputCapacity::standard), requiredModels());
  EXPECT_TRUE(contains(requiredModelsForCapacity(ChatterboxNanoOutputCapacity::extended),
                       extendedVocoderModelFile));
  const std::vector<std::string_view> extended(extendedRequiredModels().begin(),
                                               extendedRequiredModels().end());
  EXPECT_EQ(extended, (std::vector<std::string_view>{"T3Nano-Prefill-T512-M1536-fp16.mlmodelc",
                                                     "T3Nano-Decode-M1536-fp16-stateful.mlmodelc",
                                                     "FlowMean-N1000-fp16.mlmodelc",
                                                     "HiFT-T2000-fp16.mlmodelc"}));
  ASSERT_EQ(assetFiles().size(), 5u);
  EXPECT_EQ(assetFiles().front(), "tables/tables.safetensors");
  EXPECT_EQ(ModelNames::Chatterbox::assetFiles().back(),
            "tokenizer/grapheme_mtl_merged_expanded_v1.json");
}

TEST(ModelNamesTest, InflectAndKokoroSets) {
  EXPECT_EQ(ModelNames::Inflect::requiredModels().size(), 9u);
  EXPECT_TRUE(contains(ModelNames::Inflect::requiredModels(), "synthesizer_f2048.mlmodelc"));
  EXPECT_EQ(ModelNames::KokoroAne::requiredModelsChinese().size(), 10u);
  EXPECT_TRUE(contains(ModelNames::KokoroAne::requiredModelsJapanese(), "voices/jf_alpha.bin"));
}

}  // namespace
}  // namespace corvane
