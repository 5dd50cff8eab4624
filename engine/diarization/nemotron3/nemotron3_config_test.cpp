#include "engine/diarization/nemotron3/nemotron3_config.h"

#include <gtest/gtest.h>

#include "engine/diarization/nemotron3/nemotron3_error.h"

namespace corvane::nemotron3_config_test {
namespace {

TEST(Nemotron3ConfigTest, PresetsByName) {
  struct Case {
    const char* name;
    std::int64_t chunkLen;
    std::int64_t rightContext;
    std::int64_t fifoLen;
    std::int64_t period;
    const char* file;
    bool split;
  };
  const Case cases[] = {
      {"offline", 340, 40, 40, 300, "Nemotron3Diarizer_offline.mlmodelc", false},
      {"low", 9, 4, 264, 222, "Nemotron3Diarizer_low.mlmodelc", false},
      {"ultra", 3, 1, 264, 222, "Nemotron3Diarizer_ultra.mlmodelc", false},
      {"fast", 9, 4, 40, 40, "Nemotron3Diarizer_fast.mlmodelc", false},
      {"fast-int8", 9, 4, 40, 40, "Nemotron3Diarizer_fast_int8.mlmodelc", false},
      {"c128-split-int8", 128, 4, 40, 40, "Nemotron3Diarizer_c128_split_int8.mlmodelc", true},
      {"fast32-split-w8a8", 32, 4, 40, 40, "Nemotron3Diarizer_s32_split_w8a8.mlmodelc", true},
      {"c256-split", 256, 4, 40, 40, "Nemotron3Diarizer_c256_split.mlmodelc", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto config = Nemotron3Config::preset(c.name);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->chunkLen, c.chunkLen);
    EXPECT_EQ(config->chunkLeftContext, 0);
    EXPECT_EQ(config->chunkRightContext, c.rightContext);
    EXPECT_EQ(config->fifoLen, c.fifoLen);
    EXPECT_EQ(config->spkcacheLen, 264);
    EXPECT_EQ(config->spkcacheUpdatePeriod, c.period);
    EXPECT_EQ(config->modelFileName, c.file);
    EXPECT_EQ(config->splitGraph, c.split);
    EXPECT_EQ(config->hubSubdirectory(), c.split ? "split" : "monolithic/v2");
  }
  for (const char* name : {"-int8", "slow-int8", "Fast", "fast ", "", "fast-int8x"}) {
    EXPECT_FALSE(Nemotron3Config::preset(name)) << name;
  }
  EXPECT_EQ(Nemotron3Config::preset("verylow"), Nemotron3Config::veryLow());
  EXPECT_EQ(Nemotron3Config::preset("fast128"), Nemotron3Config::fast128());
}

TEST(Nemotron3ConfigTest, DerivedSizes) {
  const auto& fast = Nemotron3Config::fast();
  EXPECT_EQ(fast.chunkEncFrames(), 13);
  EXPECT_EQ(fast.chunkMelFrames(), 104);
  EXPECT_EQ(fast.packedFrames(), 317);
  EXPECT_EQ(Nemotron3Config::low().packedFrames(), 541);
  EXPECT_DOUBLE_EQ(fast.chunkSeconds(), 0.72);
  EXPECT_DOUBLE_EQ(fast.latencySeconds(), 1.04);
  EXPECT_NEAR(Nemotron3Config::offline().chunkSeconds(), 27.2, 1e-9);
  EXPECT_FLOAT_EQ(fast.outputFrameSeconds(), 0.01f);
  EXPECT_EQ(fast.numSpeakers, 8);
  EXPECT_EQ(fast.preEncoderDims, 512);
  EXPECT_FLOAT_EQ(fast.predScoreThreshold, 0.25f);
}

TEST(Nemotron3ErrorTest, DescriptionsNameTheCase) {
  EXPECT_STREQ(Nemotron3Error::modelLoadFailed("x").what(),
               "Failed to load Nemotron 3 diarization model: x");
  EXPECT_STREQ(Nemotron3Error::inferenceFailed("y").what(),
               "Nemotron 3 diarization inference failed: y");
  EXPECT_STREQ(Nemotron3Error::invalidState("z").what(), "Invalid Nemotron 3 diarization state: z");
}

}  // namespace
}  // namespace corvane::nemotron3_config_test
