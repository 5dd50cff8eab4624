#include "engine/asr/streaming/unified_config.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(UnifiedConfigTest, DerivesItsNameSizesAndLatencyFromTheFrameCounts) {
  struct Case {
    int left, chunk, right;
    const char* name;
    int windowSamples, chunkSamples, rightSamples, latencyMs;
  };
  const Case cases[] = {
      {70, 7, 7, "70_7_7", 107520, 8960, 8960, 1120},
      {70, 13, 13, "70_13_13", 122880, 16640, 16640, 2080},
      {70, 7, 1, "70_7_1", 99840, 8960, 1280, 640},
      {70, 2, 2, "70_2_2", 94720, 2560, 2560, 320},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UnifiedConfig config;
    config.leftFrames = c.left;
    config.chunkFrames = c.chunk;
    config.rightFrames = c.right;
    EXPECT_EQ(config.variantName(), c.name);
    EXPECT_EQ(config.windowSamples(), c.windowSamples);
    EXPECT_EQ(config.chunkSamples(), c.chunkSamples);
    EXPECT_EQ(config.rightSamples(), c.rightSamples);
    EXPECT_EQ(config.latencyMs(), c.latencyMs);
  }
}

TEST(UnifiedConfigTest, LatencyIsTruncatedToWholeMilliseconds) {
  UnifiedConfig config;
  config.chunkFrames = 1;
  config.rightFrames = 0;
  config.frameSamples = 1001;
  EXPECT_EQ(config.latencyMs(), 62);  // 62.5625 ms
}

TEST(UnifiedConfigTest, PrecisionReadsOnlyItsExactRawValues) {
  EXPECT_EQ(rawValue(UnifiedEncoderPrecision::int8), "int8");
  EXPECT_EQ(rawValue(UnifiedEncoderPrecision::fp16), "fp16");
  EXPECT_EQ(unifiedEncoderPrecisionFromRawValue("int8"), UnifiedEncoderPrecision::int8);
  EXPECT_EQ(unifiedEncoderPrecisionFromRawValue("fp16"), UnifiedEncoderPrecision::fp16);
  for (const char* text : {"INT8", "FP16", "", "fp32"}) {
    EXPECT_FALSE(unifiedEncoderPrecisionFromRawValue(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace corvane
