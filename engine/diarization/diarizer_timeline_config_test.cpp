#include "engine/diarization/diarizer_timeline_config.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <vector>

#include "engine/diarization/diarizer_timeline_error.h"

namespace corvane {
namespace diarizer_timeline_config_test {

void expectStandardTuning(const DiarizerTimelineConfig& config) {
  EXPECT_EQ(config.onsetThreshold, 0.5f);
  EXPECT_EQ(config.offsetThreshold, 0.5f);
  EXPECT_EQ(config.onsetPadFrames, 0);
  EXPECT_EQ(config.offsetPadFrames, 0);
  EXPECT_EQ(config.minFramesOn, 0);
  EXPECT_EQ(config.minFramesOff, 0);
  EXPECT_EQ(config.maxStoredFrames, std::nullopt);
  EXPECT_EQ(config.activityType, DiarizerActivityType::sigmoids);
  EXPECT_TRUE(config.storeSegments);
}

TEST(DiarizerTimelineConfigTest, ReadyMadeConfigurations) {
  const DiarizerTimelineConfig general = DiarizerTimelineConfig::defaultConfig(2, 0.1f);
  EXPECT_EQ(general.numSpeakers, 2);
  EXPECT_EQ(general.frameDurationSeconds, 0.1f);
  expectStandardTuning(general);

  const DiarizerTimelineConfig sortformer = DiarizerTimelineConfig::sortformerDefault();
  EXPECT_EQ(sortformer.numSpeakers, 4);
  EXPECT_EQ(sortformer.frameDurationSeconds, 0.08f);
  expectStandardTuning(sortformer);
}

TEST(DiarizerTimelineConfigTest, FrameCountsAreStoredAndMissingSlotsAndLengthsFilledIn) {
  const DiarizerTimelineConfig config = DiarizerTimelineConfig::inFrames(
      std::nullopt, std::nullopt, 0.6f, 0.4f, 1, 2, 3, 4, DiarizerActivityType::logits, 100, false);
  EXPECT_EQ(config.numSpeakers, 1);
  EXPECT_EQ(config.frameDurationSeconds, 0.08f);
  EXPECT_EQ(config.onsetThreshold, 0.6f);
  EXPECT_EQ(config.offsetThreshold, 0.4f);
  EXPECT_EQ(config.onsetPadFrames, 1);
  EXPECT_EQ(config.offsetPadFrames, 2);
  EXPECT_EQ(config.minFramesOn, 3);
  EXPECT_EQ(config.minFramesOff, 4);
  EXPECT_EQ(config.activityType, DiarizerActivityType::logits);
  EXPECT_EQ(config.maxStoredFrames, 100);
  EXPECT_FALSE(config.storeSegments);
}

TEST(DiarizerTimelineConfigTest, SecondsBecomeTheNearestFrameCount) {
  DiarizerTimelineConfig config =
      DiarizerTimelineConfig::inSeconds(3, std::nullopt, 0.5f, 0.5f, 0.12f, 0.1f, 0.2f, 0.0f,
                                        DiarizerActivityType::sigmoids, std::nullopt, true);
  EXPECT_EQ(config.onsetPadFrames, 2);  // 1.5 rounds away from zero
  EXPECT_EQ(config.offsetPadFrames, 1);
  EXPECT_EQ(config.minFramesOn, 3);  // 2.5 rounds away from zero
  EXPECT_EQ(config.minFramesOff, 0);
  EXPECT_NEAR(config.minDurationOn(), 0.24f, 1e-6f);
  EXPECT_NEAR(config.onsetPadSeconds(), 0.16f, 1e-6f);

  config.setOnsetPadSeconds(0.03f);
  EXPECT_EQ(config.onsetPadFrames, 0);
  config.setMinDurationOff(0.4f);
  EXPECT_EQ(config.minFramesOff, 5);
  EXPECT_NEAR(config.minDurationOff(), 0.4f, 1e-6f);
  config.setOffsetPadSeconds(-0.12f);
  EXPECT_EQ(config.offsetPadFrames, -2);
}

TEST(DiarizerTimelineConfigTest, SecondsWithoutAFrameCountAreRefused) {
  EXPECT_THROW(
      DiarizerTimelineConfig::inSeconds(1, 0.0f, 0.5f, 0.5f, 0.1f, 0.0f, 0.0f, 0.0f,
                                        DiarizerActivityType::sigmoids, std::nullopt, true),
      std::invalid_argument);
  DiarizerTimelineConfig config;
  EXPECT_THROW(config.setMinDurationOn(std::numeric_limits<float>::quiet_NaN()),
               std::invalid_argument);
  EXPECT_EQ(config.minFramesOn, 0);
}

TEST(DiarizerChunkResultTest, LookupsReadOneStepAndGiveZeroOutsideIt) {
  // Two slots; two finalized frames, one tentative frame.
  const DiarizerChunkResult chunk(100, {0.1f, 0.2f, 0.3f, 0.4f}, 2, {0.7f, 0.8f}, 1);
  EXPECT_EQ(chunk.startFrame, 100);
  EXPECT_EQ(chunk.tentativeStartFrame(), 102);
  EXPECT_EQ(chunk.probability(1, 1, 2), 0.4f);
  EXPECT_EQ(chunk.tentativeProbability(0, 0, 2), 0.7f);

  struct Case {
    std::int64_t speaker, frame, numSpeakers;
  };
  for (const Case& c : std::vector<Case>{
           {1, 2, 2}, {2, 0, 2}, {-1, 0, 2}, {0, -1, 2}, {0, 0, 0}, {0, 1, 4}, {0, 0, -2}}) {
    EXPECT_EQ(chunk.probability(c.speaker, c.frame, c.numSpeakers), 0.0f)
        << c.speaker << " " << c.frame << " " << c.numSpeakers;
    EXPECT_EQ(chunk.tentativeProbability(c.speaker, c.frame, c.numSpeakers), 0.0f);
  }
  // Counts that claim more frames than the lists hold read nothing past them.
  const DiarizerChunkResult overclaiming(0, {0.5f}, 5, {}, 3);
  EXPECT_EQ(overclaiming.probability(0, 3, 1), 0.0f);
  EXPECT_EQ(overclaiming.tentativeProbability(0, 0, 1), 0.0f);
}

TEST(DiarizerTimelineErrorTest, DescriptionNamesTheListAndBothCounts) {
  const DiarizerTimelineError finalized(DiarizerTimelineErrorKind::misalignedFinalizedPredictions,
                                        7, 2);
  EXPECT_STREQ(
      finalized.what(),
      "The number of finalized predictions (7) isn't a multiple of the speaker count (2).");
  const DiarizerTimelineError tentative(DiarizerTimelineErrorKind::misalignedTentativePredictions,
                                        5, 4);
  EXPECT_STREQ(
      tentative.what(),
      "The number of tentative predictions (5) isn't a multiple of the speaker count (4).");
  EXPECT_EQ(tentative.valueCount(), 5);
  EXPECT_EQ(tentative.speakerCount(), 4);
}

}  // namespace diarizer_timeline_config_test
}  // namespace corvane
