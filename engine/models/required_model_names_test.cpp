#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/models/model_names.h"

namespace corvane {
namespace {

using ModelNames::NameSet;
using ModelNames::requiredModelNames;

struct ResolutionCase {
  Repo repo;
  std::optional<std::string> variant;
  NameSet expected;
};

TEST(RequiredModelNamesTest, VariantTextsAreReadExactly) {
  const NameSet v3Int8 = ModelNames::ASR::requiredModels(ParakeetEncoderPrecision::int8);
  const ResolutionCase cases[] = {
      {Repo::parakeetV3, std::nullopt, v3Int8},
      {Repo::parakeetV3, "int8", v3Int8},
      {Repo::parakeetV3, "int8v2", v3Int8},
      {Repo::parakeetV3, "int8-v2",
       ModelNames::ASR::requiredModels(ParakeetEncoderPrecision::int8V2)},
      {Repo::parakeetV3, "int4", ModelNames::ASR::requiredModels(ParakeetEncoderPrecision::int4)},
      {Repo::parakeetRedux, "int4", v3Int8},
      {Repo::canary1bV2, std::nullopt, ModelNames::Canary::requiredModels(CanaryPrecision::int4)},
      {Repo::canary1bV2, "FP16", ModelNames::Canary::requiredModels(CanaryPrecision::int4)},
      {Repo::canary1bV2, "int8", ModelNames::Canary::requiredModels(CanaryPrecision::int8)},
      {Repo::diarizer, "Offline", ModelNames::Diarizer::requiredModels()},
      {Repo::diarizer, "offline", ModelNames::OfflineDiarizer::requiredModels()},
      {Repo::sortformer,
       "v3/palettized/SortformerNvidiaHigh_v2.mlmodelc",
       {"v3/palettized/SortformerNvidiaHigh_v2.mlmodelc"}},
      {Repo::sortformer, std::nullopt, ModelNames::Sortformer::requiredModels()},
      {Repo::nemotron3Diarization,
       "monolithic/v2/model.mlmodelc",
       {"monolithic/v2/model.mlmodelc"}},
      {Repo::lseendCallHome, "300ms/ls_eend_ch_300ms", {"300ms/ls_eend_ch_300ms.mlmodelc"}},
      {Repo::lseendAmi, std::nullopt, ModelNames::LSEEND::requiredModels()},
      {Repo::styletts2, "t96", ModelNames::StyleTTS2::requiredModels()},
      {Repo::styletts2,
       "t128",
       {"bert_fp16_t128.mlmodelc", "fused_diffusion_sampler_fp16_t128.mlmodelc"}},
      {Repo::styletts2, "all", ModelNames::StyleTTS2::allModels()},
      {Repo::chatterboxNano, "Extended", ModelNames::ChatterboxNano::requiredModels()},
      {Repo::chatterboxNano, "extended",
       ModelNames::ChatterboxNano::requiredModelsForCapacity(
           ChatterboxNanoOutputCapacity::extended)},
      {Repo::localVqe, "v1.3-16ms", {"localvqe-v1.3-4.8M-16ms.mlmodelc"}},
      {Repo::kokoroAneZh, "anything", ModelNames::KokoroAne::requiredModelsChinese()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(requiredModelNames(c.repo, c.variant), c.expected)
        << rawValue(c.repo) << " / " << c.variant.value_or("none");
  }
}

TEST(RequiredModelNamesTest, UnifiedWithoutVariantHasNoEncoder) {
  const NameSet names = requiredModelNames(Repo::parakeetUnified, std::nullopt);
  EXPECT_EQ(names.size(), 4u);
  for (const auto& name : names) EXPECT_EQ(name.find("encoder"), std::string::npos) << name;
}

TEST(RequiredModelNamesTest, LuxTtsBackendVariantWins) {
  const NameSet names = requiredModelNames(Repo::luxtts, "ane");
  EXPECT_TRUE(names.contains("ane/TextEncoder.mlmodelc"));
  EXPECT_TRUE(names.contains("ane/FmDecoder.mlmodelc"));
  EXPECT_EQ(names.size(), 6u);
}

TEST(RequiredModelNamesTest, EveryRepositoryRequiresSomething) {
  for (Repo repo : allRepos()) {
    EXPECT_FALSE(requiredModelNames(repo, std::nullopt).empty()) << rawValue(repo);
  }
}

}  // namespace
}  // namespace corvane
