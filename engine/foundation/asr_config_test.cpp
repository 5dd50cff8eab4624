#include "engine/foundation/asr_config.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace corvane {
namespace {

ASRConfig configWith(int concurrency, double minimumGap, std::optional<bool> melOverride = {}) {
  return ASRConfig(16000, TdtConfig::defaultConfig(), 1024, concurrency, true, 480000, melOverride,
                   false, true, minimumGap);
}

TEST(ASRConfigTest, DefaultsMatchTheParakeetEngine) {
  const ASRConfig& config = ASRConfig::defaultConfig();
  EXPECT_EQ(config.sampleRate, 16000);
  EXPECT_EQ(config.encoderHiddenSize, 1024);
  EXPECT_EQ(config.parallelChunkConcurrency, 4);
  EXPECT_TRUE(config.streamingEnabled);
  EXPECT_EQ(config.streamingThreshold, 480000);
  EXPECT_EQ(config.melChunkContextOverride, std::nullopt);
  EXPECT_FALSE(config.dualDecodeArbitration);
  EXPECT_TRUE(config.seamGapRepair);
  EXPECT_EQ(config.seamGapRepairMinGapSeconds, 1.5);
  const TdtConfig& tdt = config.tdtConfig;
  EXPECT_EQ(tdt.blankId, 8192);
  EXPECT_EQ(tdt.durationBins, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(tdt.maxSymbolsPerStep, 10);
  EXPECT_EQ(tdt.boundarySearchFrames, 20);
  EXPECT_EQ(tdt.maxTokensPerChunk, 150);
  EXPECT_EQ(tdt.consecutiveBlankLimit, 5);
  EXPECT_TRUE(tdt.includeTokenDuration);
}

TEST(ASRConfigTest, ConcurrencyIsAtLeastOne) {
  const std::vector<std::pair<int, int>> cases{{0, 1}, {-3, 1}, {1, 1}, {2, 2}, {8, 8}};
  for (const auto& [given, held] : cases) {
    EXPECT_EQ(configWith(given, 1.5).parallelChunkConcurrency, held) << given;
  }
}

TEST(ASRConfigTest, MinimumSeamGapIsAtLeastHalfASecond) {
  const std::vector<std::pair<double, double>> cases{
      {0.2, 0.5}, {0.5, 0.5}, {0.75, 0.75}, {-1, 0.5}, {std::nan(""), 0.5}};
  for (const auto& [given, held] : cases) {
    EXPECT_EQ(configWith(4, given).seamGapRepairMinGapSeconds, held) << given;
  }
}

TEST(ASRConfigTest, MelChunkContextFollowsTheOverride) {
  EXPECT_TRUE(configWith(4, 1.5).melChunkContextEnabled());
  EXPECT_FALSE(configWith(4, 1.5, false).melChunkContextEnabled());
  EXPECT_TRUE(configWith(4, 1.5, true).melChunkContextEnabled());
}

}  // namespace
}  // namespace corvane
