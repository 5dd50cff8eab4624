#include "engine/models/sortformer_config.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace corvane {
namespace sortformer_config_test {

using ModelNames::Sortformer::ModelPrecision;
using ModelNames::Sortformer::Variant;

struct Adjustment {
  std::int64_t chunkLen;
  std::int64_t fifoLen;
  std::int64_t spkcacheLen;
  std::int64_t updatePeriod;
  std::int64_t silenceSlots;
  std::int64_t storedChunkLen;
  std::int64_t storedSpkcacheLen;
  std::int64_t storedUpdatePeriod;
};

SortformerConfig configWith(const Adjustment& row) {
  return SortformerConfig::make(std::nullopt, ModelPrecision::fp16, row.chunkLen, 1, 7, row.fifoLen,
                                row.spkcacheLen, row.updatePeriod, 0.2f, row.silenceSlots, 0.25f,
                                0.05f, 0.75f, 1.5f, 0.5f, false);
}

TEST(SortformerConfigTest, ConstructionKeepsTheGeometryWorkable) {
  const Adjustment rows[] = {
      {0, 40, 188, 31, 3, 1, 188, 31},   // no core becomes one frame
      {6, 40, 10, 31, 3, 6, 16, 31},     // the cache holds every speaker's silence slots
      {6, 40, 188, 100, 3, 6, 188, 46},  // no period beyond FIFO plus core
      {6, 40, 188, 2, 3, 6, 188, 6},     // no period below the core
  };
  for (const Adjustment& row : rows) {
    const SortformerConfig config = configWith(row);
    EXPECT_EQ(config.chunkLen, row.storedChunkLen);
    EXPECT_EQ(config.spkcacheLen, row.storedSpkcacheLen);
    EXPECT_EQ(config.spkcacheUpdatePeriod, row.storedUpdatePeriod);
  }
}

struct PresetRow {
  const SortformerConfig& config;
  Variant variant;
  std::int64_t chunkLen;
  std::int64_t rightContext;
  std::int64_t fifoLen;
  std::int64_t updatePeriod;
  std::int64_t coreFrames;
  std::int64_t chunkMelFrames;
};

TEST(SortformerConfigTest, PresetsFollowTheirModels) {
  const PresetRow rows[] = {
      {SortformerConfig::fastV2(), Variant::fastV2, 6, 7, 40, 31, 48, 112},
      {SortformerConfig::fastV2_1(), Variant::fastV2_1, 6, 7, 40, 31, 48, 112},
      {SortformerConfig::balancedV2(), Variant::balancedV2, 6, 7, 188, 144, 48, 112},
      {SortformerConfig::balancedV2_1(), Variant::balancedV2_1, 6, 7, 188, 144, 48, 112},
      {SortformerConfig::highContextV2(), Variant::highContextV2, 340, 40, 40, 340, 2720, 3048},
      {SortformerConfig::highContextV2_1(), Variant::highContextV2_1, 340, 40, 40, 340, 2720, 3048},
      {SortformerConfig::efficientV2_1(), Variant::efficientV2_1, 25, 7, 40, 31, 200, 264},
  };
  for (const PresetRow& row : rows) {
    const SortformerConfig& config = row.config;
    EXPECT_EQ(config.modelVariant, row.variant);
    EXPECT_EQ(config.precision, ModelPrecision::fp16);
    EXPECT_EQ(config.chunkLen, row.chunkLen);
    EXPECT_EQ(config.chunkLeftContext, 1);
    EXPECT_EQ(config.chunkRightContext, row.rightContext);
    EXPECT_EQ(config.fifoLen, row.fifoLen);
    EXPECT_EQ(config.spkcacheLen, 188);
    EXPECT_EQ(config.spkcacheUpdatePeriod, row.updatePeriod);
    EXPECT_EQ(config.spkcacheSilFramesPerSpk, 3);
    EXPECT_EQ(config.coreFrames(), row.coreFrames);
    EXPECT_EQ(config.chunkMelFrames(), row.chunkMelFrames);
    EXPECT_FLOAT_EQ(config.frameDurationSeconds(), 0.08f);
    EXPECT_FALSE(config.debugMode);
    EXPECT_EQ(ModelNames::Sortformer::config(row.variant), config);
  }
  EXPECT_EQ(SortformerConfig::defaultConfig(), SortformerConfig::fastV2_1());
}

TEST(SortformerConfigTest, CompatibilityComparesChunkFifoAndCache) {
  EXPECT_TRUE(SortformerConfig::fastV2().isCompatible(SortformerConfig::fastV2_1()));
  EXPECT_FALSE(SortformerConfig::balancedV2().isCompatible(SortformerConfig::fastV2()));
  EXPECT_FALSE(SortformerConfig::highContextV2().isCompatible(SortformerConfig::fastV2()));
  EXPECT_FALSE(SortformerConfig::highContextV2().isCompatible(SortformerConfig::balancedV2()));

  // Another split of the same total context still matches the fast models.
  SortformerConfig resplit = SortformerConfig::fastV2_1();
  resplit.chunkLeftContext = 2;
  resplit.chunkRightContext = 6;
  resplit.silenceThreshold = 0.5f;
  EXPECT_TRUE(ModelNames::Sortformer::matches(Variant::fastV2, resplit));
  EXPECT_FALSE(ModelNames::Sortformer::matches(Variant::balancedV2_1, resplit));
  resplit.fifoLen = 41;
  EXPECT_FALSE(ModelNames::Sortformer::matches(Variant::fastV2, resplit));
}

TEST(SortformerConfigTest, ModelFileFollowsVariantAndPrecision) {
  EXPECT_EQ(ModelNames::Sortformer::configModelFile(SortformerConfig::defaultConfig()),
            std::string(ModelNames::Sortformer::defaultModelFile));
  SortformerConfig palettized = SortformerConfig::balancedV2_1();
  palettized.precision = ModelPrecision::palettized;
  EXPECT_EQ(ModelNames::Sortformer::configModelFile(palettized),
            "v3/palettized/SortformerNvidiaLow_v2.1.mlmodelc");
  SortformerConfig custom = SortformerConfig::defaultConfig();
  custom.modelVariant.reset();
  EXPECT_EQ(ModelNames::Sortformer::configModelFile(custom), std::nullopt);
}

}  // namespace sortformer_config_test
}  // namespace corvane
