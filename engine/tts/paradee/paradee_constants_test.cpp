#include <gtest/gtest.h>

#include "engine/models/repo.h"
#include "engine/tts/paradee/paradee_error.h"
#include "engine/tts/paradee/paradee_model_store.h"
#include "engine/tts/paradee/paradee_variant.h"

namespace corvane {
namespace paradee_constants_test {

using platform::ml::MLComputeUnits;

TEST(ParadeeVariantTest, OnlyTheExactRawValuesNameAVariant) {
  const struct {
    std::string text;
    std::optional<ParadeeVariant> variant;
  } cases[] = {{"int8", ParadeeVariant::int8},
               {"fp32", ParadeeVariant::fp32},
               {"INT8", std::nullopt},
               {"int8 ", std::nullopt},
               {"", std::nullopt},
               {"fp16", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(ParadeeVariants::fromRawValue(c.text), c.variant) << c.text;

  const auto all = ParadeeVariants::allCases();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], ParadeeVariant::int8);
  EXPECT_EQ(all[1], ParadeeVariant::fp32);
  for (const ParadeeVariant variant : all) {
    EXPECT_EQ(ParadeeVariants::subdirectory(variant), ParadeeVariants::rawValue(variant));
    const Repo repo = ParadeeVariants::repo(variant);
    EXPECT_EQ(repoId(repo), "CorvaneLabs/paradee-8m-coreml");
    EXPECT_EQ(folderName(repo),
              "paradee-8m-coreml/" + std::string(ParadeeVariants::rawValue(variant)));
  }
  EXPECT_EQ(ParadeeVariants::repo(ParadeeVariant::fp32), Repo::paradeeFp32);
}

TEST(ParadeeErrorTest, DescriptionsNameTheEngineAndCarryTheirPayloads) {
  const struct {
    ParadeeError error;
    ParadeeErrorKind kind;
    std::string text;
  } cases[] = {
      {ParadeeError::downloadFailed("offline"), ParadeeErrorKind::downloadFailed,
       "Paradee model download failed: offline"},
      {ParadeeError::modelFileNotFound("ParadeeText.mlmodelc"), ParadeeErrorKind::modelFileNotFound,
       "Paradee model file not found: ParadeeText.mlmodelc"},
      {ParadeeError::corruptedModel("ParadeeText.mlmodelc", ""), ParadeeErrorKind::corruptedModel,
       "Paradee model ParadeeText.mlmodelc failed to load: "},
      {ParadeeError::unsupportedComputeUnits("all"), ParadeeErrorKind::unsupportedComputeUnits,
       "Paradee does not support compute units all: the LSTMs abort on the GPU. Use .cpuOnly or "
       ".cpuAndNeuralEngine."},
      {ParadeeError::inputProcessingFailed("no speakable phonemes in input"),
       ParadeeErrorKind::inputProcessingFailed,
       "Paradee input processing failed: no speakable phonemes in input"},
      {ParadeeError::durationOverflow(4001, 4000), ParadeeErrorKind::durationOverflow,
       "Predicted duration 4001 frames exceeds the model limit (4000); shorten the input."},
      {ParadeeError::durationOverflow(-3, 4000), ParadeeErrorKind::durationOverflow,
       "Predicted duration -3 frames exceeds the model limit (4000); shorten the input."},
      {ParadeeError::predictionFailed("missing output 'd'"), ParadeeErrorKind::predictionFailed,
       "Paradee CoreML prediction failed: missing output 'd'"},
      {ParadeeError::notInitialized(), ParadeeErrorKind::notInitialized,
       "Paradee backend is not initialized; call initialize() first."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.kind(), c.kind);
    EXPECT_EQ(c.error.what(), c.text);
  }
}

TEST(ParadeeComputeUnitsTest, OnlyTheCpuAloneOrWithTheNeuralEngineIsAccepted) {
  const struct {
    MLComputeUnits units;
    bool accepted;
  } cases[] = {{MLComputeUnits::cpuOnly, true},
               {MLComputeUnits::cpuAndGPU, false},
               {MLComputeUnits::all, false},
               {MLComputeUnits::cpuAndNeuralEngine, true},
               {static_cast<MLComputeUnits>(9), false}};
  for (const auto& c : cases) {
    EXPECT_EQ(paradeeAcceptsComputeUnits(c.units), c.accepted) << static_cast<int>(c.units);
  }
}

}  // namespace paradee_constants_test
}  // namespace corvane
