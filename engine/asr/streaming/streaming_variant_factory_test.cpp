#include "engine/asr/streaming/streaming_variant_factory.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/asr/nemotron/streaming_nemotron_asr_manager.h"
#include "engine/asr/streaming/streaming_eou_asr_manager.h"
#include "engine/asr/streaming/streaming_unified_asr_manager.h"
#include "engine/asr/streaming/unified_asr_manager.h"

namespace corvane {
namespace streaming_variant_factory_test {

using platform::ml::MLComputeUnits;
using platform::ml::MLModelConfiguration;

// The configuration the recognizer was built with, whatever its type.
MLModelConfiguration configurationOf(const StreamingAsrManager& manager) {
  if (const auto* eou = dynamic_cast<const StreamingEouAsrManager*>(&manager)) {
    return eou->configuration();
  }
  if (const auto* nemotron = dynamic_cast<const StreamingNemotronAsrManager*>(&manager)) {
    return nemotron->configuration();
  }
  if (const auto* live = dynamic_cast<const StreamingUnifiedAsrManager*>(&manager)) {
    return live->mlConfiguration();
  }
  return dynamic_cast<const UnifiedAsrManager&>(manager).mlConfiguration();
}

TEST(StreamingVariantFactory, BuildsEachVariantsRecognizerWithItsGeometry) {
  struct Case {
    StreamingModelVariant variant;
    std::string displayName;
  };
  const Case cases[] = {
      {StreamingModelVariant::parakeetEou160ms, "Parakeet EOU 120M (160ms)"},
      // The recognizer names its window, which for this variant is longer than its chunk.
      {StreamingModelVariant::parakeetEou320ms, "Parakeet EOU 120M (630ms)"},
      {StreamingModelVariant::parakeetEou1280ms, "Parakeet EOU 120M (1280ms)"},
      // Until a model is loaded the Nemotron recognizer names the default 2240 ms geometry.
      {StreamingModelVariant::nemotron2240ms, "Nemotron 0.6B (2240ms)"},
      {StreamingModelVariant::nemotron1120ms, "Nemotron 0.6B (2240ms)"},
      {StreamingModelVariant::nemotron560ms, "Nemotron 0.6B (2240ms)"},
      {StreamingModelVariant::parakeetUnified2080ms, "Parakeet Unified 0.6B (2080ms)"},
      {StreamingModelVariant::parakeetUnified1120ms, "Parakeet Unified 0.6B (1120ms)"},
      {StreamingModelVariant::parakeetUnified320ms, "Parakeet Unified 0.6B (320ms)"},
      {StreamingModelVariant::parakeetUnified640ms, "Parakeet Unified 0.6B (640ms)"},
      {StreamingModelVariant::parakeetUnifiedOffline15s,
       "Parakeet Unified 0.6B (offline 15s batch)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(rawValue(c.variant)));
    const auto manager = makeManager(c.variant);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->displayName(), c.displayName);

    switch (engineFamily(c.variant)) {
      case StreamingEngineFamily::parakeetEou: {
        const auto* eou = dynamic_cast<const StreamingEouAsrManager*>(manager.get());
        ASSERT_NE(eou, nullptr);
        EXPECT_EQ(eou->eouDebounceMs(), 1280);
        break;
      }
      case StreamingEngineFamily::nemotron: {
        const auto* nemotron = dynamic_cast<const StreamingNemotronAsrManager*>(manager.get());
        ASSERT_NE(nemotron, nullptr);
        EXPECT_EQ(nemotron->chunkSize(), nemotronChunkSize(c.variant));
        break;
      }
      case StreamingEngineFamily::parakeetUnified:
        if (const auto live = unifiedConfig(c.variant)) {
          const auto* unified = dynamic_cast<const StreamingUnifiedAsrManager*>(manager.get());
          ASSERT_NE(unified, nullptr);
          EXPECT_EQ(unified->config(), *live);
          EXPECT_EQ(unified->encoderPrecision(), UnifiedEncoderPrecision::int8);
        } else {
          const auto* offline = dynamic_cast<const UnifiedAsrManager*>(manager.get());
          ASSERT_NE(offline, nullptr);
          UnifiedConfig expected;
          expected.chunkFrames = 13;
          expected.rightFrames = 13;
          EXPECT_EQ(offline->config(), expected);
        }
        break;
    }
  }
}

// The Unified recognizers' own default differs (CPU and Neural Engine), so they show whether the
// factory's default reached them.
TEST(StreamingVariantFactory, HandsEveryRecognizerTheDefaultOrTheGivenConfiguration) {
  MLModelConfiguration given;
  given.computeUnits = MLComputeUnits::cpuOnly;
  given.allowLowPrecisionAccumulationOnGPU = true;
  for (const StreamingModelVariant variant : allStreamingModelVariants()) {
    SCOPED_TRACE(std::string(rawValue(variant)));
    EXPECT_EQ(configurationOf(*makeManager(variant)), MLModelConfiguration{});
    EXPECT_EQ(configurationOf(*makeManager(variant, given)), given);
  }
}

}  // namespace streaming_variant_factory_test
}  // namespace corvane
