#include "engine/asr/streaming/streaming_model_variant.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/number_text.h"

namespace corvane {
namespace {

using Variant = StreamingModelVariant;
using Family = StreamingEngineFamily;

struct VariantCase {
  Variant variant;
  const char* raw;
  const char* name;
  Family family;
  Repo repo;
  std::optional<NemotronChunkSize> nemotron;
  // Chunk and right-context frames of a live Unified variant; 0 for none.
  int chunkFrames;
  int rightFrames;
};

const VariantCase variantCases[] = {
    {Variant::parakeetEou160ms, "parakeet-eou-160ms", "Parakeet EOU 120M (160ms)",
     Family::parakeetEou, Repo::parakeetEou160, std::nullopt, 0, 0},
    {Variant::parakeetEou320ms, "parakeet-eou-320ms", "Parakeet EOU 120M (320ms)",
     Family::parakeetEou, Repo::parakeetEou320, std::nullopt, 0, 0},
    {Variant::parakeetEou1280ms, "parakeet-eou-1280ms", "Parakeet EOU 120M (1280ms)",
     Family::parakeetEou, Repo::parakeetEou1280, std::nullopt, 0, 0},
    {Variant::nemotron2240ms, "nemotron-2240ms", "Nemotron 0.6B (2240ms)", Family::nemotron,
     Repo::nemotronStreaming2240, NemotronChunkSize::ms2240, 0, 0},
    {Variant::nemotron1120ms, "nemotron-1120ms", "Nemotron 0.6B (1120ms)", Family::nemotron,
     Repo::nemotronStreaming1120, NemotronChunkSize::ms1120, 0, 0},
    {Variant::nemotron560ms, "nemotron-560ms", "Nemotron 0.6B (560ms)", Family::nemotron,
     Repo::nemotronStreaming560, NemotronChunkSize::ms560, 0, 0},
    {Variant::parakeetUnified2080ms, "parakeet-unified-2080ms", "Parakeet Unified 0.6B (2080ms)",
     Family::parakeetUnified, Repo::parakeetUnified, std::nullopt, 13, 13},
    {Variant::parakeetUnified1120ms, "parakeet-unified-1120ms", "Parakeet Unified 0.6B (1120ms)",
     Family::parakeetUnified, Repo::parakeetUnified, std::nullopt, 7, 7},
    {Variant::parakeetUnified320ms, "parakeet-unified-320ms", "Parakeet Unified 0.6B (320ms)",
     Family::parakeetUnified, Repo::parakeetUnified, std::nullopt, 2, 2},
    {Variant::parakeetUnified640ms, "parakeet-unified-640ms", "Parakeet Unified 0.6B (640ms)",
     Family::parakeetUnified, Repo::parakeetUnified, std::nullopt, 7, 1},
    {Variant::parakeetUnifiedOffline15s, "parakeet-unified-offline-15s",
     "Parakeet Unified 0.6B (offline 15s batch)", Family::parakeetUnified, Repo::parakeetUnified,
     std::nullopt, 0, 0},
};

TEST(StreamingModelVariantTest, EveryVariantCarriesItsNameFamilyRepositoryAndGeometry) {
  std::vector<Variant> listed;
  for (const VariantCase& c : variantCases) {
    SCOPED_TRACE(c.raw);
    listed.push_back(c.variant);
    EXPECT_EQ(rawValue(c.variant), c.raw);
    EXPECT_EQ(streamingModelVariantFromRawValue(c.raw), c.variant);
    EXPECT_EQ(displayName(c.variant), c.name);
    EXPECT_EQ(engineFamily(c.variant), c.family);
    EXPECT_EQ(repo(c.variant), c.repo);
    EXPECT_EQ(nemotronChunkSize(c.variant), c.nemotron);
    const std::optional<UnifiedConfig> config = unifiedConfig(c.variant);
    if (c.chunkFrames == 0) {
      EXPECT_FALSE(config.has_value());
      continue;
    }
    ASSERT_TRUE(config.has_value());
    UnifiedConfig expected;
    expected.chunkFrames = c.chunkFrames;
    expected.rightFrames = c.rightFrames;
    EXPECT_EQ(*config, expected);
    // A live Unified variant's name is the latency its own geometry gives.
    EXPECT_EQ(displayName(c.variant),
              "Parakeet Unified 0.6B (" + platform::text::integerText(config->latencyMs()) + "ms)");
  }
  const auto all = allStreamingModelVariants();
  EXPECT_EQ(std::vector<Variant>(all.begin(), all.end()), listed);
}

TEST(StreamingModelVariantTest, OnlyAnExactRawValueNamesAVariant) {
  for (const char* text : {"", "Parakeet-Unified-Offline-15s", "PARAKEET-EOU-160MS",
                           "parakeet-eou-160ms ", "parakeet-unified", "nemotron-1000ms"}) {
    EXPECT_FALSE(streamingModelVariantFromRawValue(text).has_value()) << '"' << text << '"';
  }
}

TEST(StreamingModelVariantTest, FamiliesReadOnlyTheirOwnRawValues) {
  const std::pair<Family, const char*> families[] = {{Family::parakeetEou, "parakeet-eou"},
                                                     {Family::nemotron, "nemotron"},
                                                     {Family::parakeetUnified, "parakeet-unified"}};
  for (const auto& [family, raw] : families) {
    EXPECT_EQ(rawValue(family), raw);
    EXPECT_EQ(streamingEngineFamilyFromRawValue(raw), family);
  }
  for (const char* text : {"", "Nemotron", "parakeet_eou", "parakeet-unified-2080ms"}) {
    EXPECT_FALSE(streamingEngineFamilyFromRawValue(text).has_value()) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace corvane
