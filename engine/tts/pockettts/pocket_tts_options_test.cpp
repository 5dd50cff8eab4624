#include "engine/tts/pockettts/pocket_tts_options.h"

#include <gtest/gtest.h>

#include <unordered_set>

#include "engine/tts/pockettts/pocket_tts_error.h"

namespace corvane {
namespace pocket_tts_options_test {

using platform::ml::MLComputeUnits;

TEST(PocketTtsLanguageTest, RawValuesAreExactAndCaseSensitive) {
  struct Case {
    const char* raw;
    std::optional<PocketTtsLanguage> language;
  };
  const Case cases[] = {{"french_24l", PocketTtsLanguage::french24L},
                        {"French_24l", std::nullopt},
                        {"french", std::nullopt},
                        {"english", PocketTtsLanguage::english},
                        {"", std::nullopt}};
  for (const auto& item : cases) {
    EXPECT_EQ(pocketTtsLanguageFromRawValue(item.raw), item.language) << item.raw;
  }
  EXPECT_EQ(allPocketTtsLanguages.front(), PocketTtsLanguage::english);
  EXPECT_EQ(allPocketTtsLanguages.back(), PocketTtsLanguage::spanish24L);
  for (const auto language : allPocketTtsLanguages) {
    EXPECT_EQ(pocketTtsLanguageFromRawValue(rawValue(language)), language);
  }
}

TEST(PocketTtsLanguageTest, PackFolderAndDepth) {
  EXPECT_EQ(repositoryPath(PocketTtsLanguage::german24L), "v2.1/german_24l");
  EXPECT_EQ(layerCount(PocketTtsLanguage::german24L), 24);
  EXPECT_EQ(layerCount(PocketTtsLanguage::english), 6);
  EXPECT_EQ(layerCount(PocketTtsLanguage::spanish), 6);
}

TEST(PocketTtsPlacementTest, RawValueIsNotTheCaseName) {
  EXPECT_EQ(pocketTtsPlacementFromRawValue("ane-state"), PocketTtsModelPlacement::aneState);
  EXPECT_EQ(pocketTtsPlacementFromRawValue("aneState"), std::nullopt);
  EXPECT_EQ(pocketTtsPlacementFromRawValue("gpu"), PocketTtsModelPlacement::gpu);
}

TEST(PocketTtsComputeUnitsTest, AbsentDiffersFromPresent) {
  auto withEncoder = PocketTtsComputeUnits::defaults();
  withEncoder.mimiEncoder = MLComputeUnits::cpuOnly;
  EXPECT_NE(withEncoder, PocketTtsComputeUnits::defaults());
  EXPECT_NE(std::hash<PocketTtsComputeUnits>{}(withEncoder),
            std::hash<PocketTtsComputeUnits>{}(PocketTtsComputeUnits::defaults()));
  EXPECT_EQ(PocketTtsComputeUnits::all(MLComputeUnits::cpuOnly).mimiEncoder,
            MLComputeUnits::cpuOnly);
  EXPECT_EQ(PocketTtsComputeUnits::cpuAndGpu().mimiDecoder, MLComputeUnits::cpuOnly);
}

TEST(PocketTtsComputeUnitsTest, ResolvedDefaultsDependOnTheAnePlacement) {
  using Resolved = PocketTtsComputeUnits::Resolved;
  const auto defaults = PocketTtsComputeUnits::defaults();
  EXPECT_EQ(defaults.resolved(false), (Resolved{MLComputeUnits::all, MLComputeUnits::all,
                                                MLComputeUnits::all, MLComputeUnits::cpuOnly}));
  EXPECT_EQ(defaults.resolved(true),
            (Resolved{MLComputeUnits::all, MLComputeUnits::cpuAndNeuralEngine, MLComputeUnits::all,
                      MLComputeUnits::cpuOnly}));
  auto chosen = defaults;
  chosen.flowLM = MLComputeUnits::cpuOnly;
  chosen.mimiDecoder = MLComputeUnits::cpuAndGPU;
  for (const bool ane : {false, true}) {
    EXPECT_EQ(chosen.resolved(ane).flowLM, MLComputeUnits::cpuOnly);
    EXPECT_EQ(chosen.resolved(ane).mimiDecoder, MLComputeUnits::cpuAndGPU);
  }
}

TEST(PocketTTSErrorTest, DescriptionsWrapTheMessage) {
  EXPECT_STREQ(PocketTTSError::processingFailed("x").what(), "Processing failed: x");
  EXPECT_STREQ(PocketTTSError::corruptedModel("m").what(), "Model m is corrupted");
  EXPECT_STREQ(PocketTTSError::modelNotFound("").what(), "Model  not found");
  EXPECT_STREQ(PocketTTSError::downloadFailed("").what(), "Download failed: ");
  EXPECT_EQ(PocketTTSError::modelNotFound("").kind(), PocketTTSErrorKind::modelNotFound);
}

}  // namespace pocket_tts_options_test
}  // namespace corvane
