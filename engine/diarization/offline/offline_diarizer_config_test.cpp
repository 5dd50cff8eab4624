#include "engine/diarization/offline/offline_diarizer_config.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "engine/diarization/offline/offline_diarization_error.h"

namespace corvane::offline_diarizer_config_test {
namespace {

using Kind = OfflineDiarizationErrorKind;

TEST(OfflineDiarizerConfigTest, TheDefaultsPassAndGiveTenSecondWindowsInFiveSteps) {
  const auto config = OfflineDiarizerConfig::defaultConfig();
  EXPECT_NO_THROW(config.validate());
  EXPECT_EQ(config.segmentation.windowSamples(), 160000);
  EXPECT_EQ(config.segmentation.stepSamples(), 32000);
  EXPECT_EQ(config.clustering.threshold, 0.6);
  EXPECT_TRUE(config.clustering.constrainedAssignment);
  EXPECT_EQ(config.vbx.maxIterations, 20);
}

TEST(OfflineDiarizerConfigTest, ValidationReportsTheFirstRuleBroken) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::function<void(OfflineDiarizerConfig&)> change;
    Kind kind;
    const char* description;  // empty: passes
  };
  const Case cases[] = {
      {"threshold 2 passes", [](auto& c) { c.clustering.threshold = 2.0; },
       Kind::invalidConfiguration, ""},
      {"threshold 0", [](auto& c) { c.clustering.threshold = 0.0; }, Kind::invalidConfiguration,
       "Invalid configuration: clustering.threshold must be within (0, 2], got 0.0"},
      {"threshold above 2", [](auto& c) { c.clustering.threshold = 2.0000001; },
       Kind::invalidConfiguration,
       "Invalid configuration: clustering.threshold must be within (0, 2], got 2.0000001"},
      {"NaN Fb", [nan](auto& c) { c.clustering.warmStartFb = nan; }, Kind::invalidConfiguration,
       "Invalid configuration: clustering warm-start Fa/Fb must be positive (Fa=0.07, Fb=nan)"},
      {"window", [](auto& c) { c.segmentation.windowDurationSeconds = -1.0; },
       Kind::invalidConfiguration,
       "Invalid configuration: segmentation.windowDurationSeconds must be positive, got -1.0"},
      {"infinite window",
       [](auto& c) {
         c.segmentation.windowDurationSeconds = std::numeric_limits<double>::infinity();
       },
       Kind::invalidConfiguration,
       "Invalid configuration: segmentation.windowDurationSeconds must be finite and hold fewer "
       "than 2^63 samples, got inf"},
      {"window past 2^63 samples", [](auto& c) { c.segmentation.windowDurationSeconds = 6e14; },
       Kind::invalidConfiguration,
       "Invalid configuration: segmentation.windowDurationSeconds must be finite and hold fewer "
       "than 2^63 samples, got 6e+14"},
      {"window just below 2^63 samples passes",
       [](auto& c) { c.segmentation.windowDurationSeconds = 5.7e14; }, Kind::invalidConfiguration,
       ""},
      {"sample rate", [](auto& c) { c.segmentation.sampleRate = 0; }, Kind::invalidConfiguration,
       "Invalid configuration: sampleRate must be positive"},
      {"step 1 passes", [](auto& c) { c.segmentation.stepRatio = 1.0; }, Kind::invalidConfiguration,
       ""},
      {"step 0", [](auto& c) { c.segmentation.stepRatio = 0.0; }, Kind::invalidConfiguration,
       "Invalid configuration: segmentation.stepRatio must be within (0, 1], got 0.0"},
      {"batch 0", [](auto& c) { c.embedding.batchSize = 0; }, Kind::invalidBatchSize,
       "Invalid batch size: embeddingBatchSize must be > 0"},
      {"batch 33", [](auto& c) { c.embedding.batchSize = 33; }, Kind::invalidBatchSize,
       "Invalid batch size: embeddingBatchSize must be <= 32 to fit PLDA batch limits"},
      {"batch 32 passes", [](auto& c) { c.embedding.batchSize = 32; }, Kind::invalidBatchSize, ""},
      {"iterations", [](auto& c) { c.vbx.maxIterations = 0; }, Kind::invalidConfiguration,
       "Invalid configuration: maxVBxIterations must be > 0, got 0"},
      {"tolerance", [nan](auto& c) { c.vbx.convergenceTolerance = nan; },
       Kind::invalidConfiguration, "Invalid configuration: convergenceTolerance must be positive"},
      {"segment duration", [](auto& c) { c.embedding.minSegmentDurationSeconds = -0.1; },
       Kind::invalidConfiguration,
       "Invalid configuration: embedding.minSegmentDuration must be >= 0"},
      {"gap", [](auto& c) { c.postProcessing.minGapDurationSeconds = -0.1; },
       Kind::invalidConfiguration, "Invalid configuration: minGapDuration must be >= 0"},
      {"zero vote", [](auto& c) { c.zeroVoteReembed.minDurationSeconds = -2.5; },
       Kind::invalidConfiguration,
       "Invalid configuration: zeroVoteReembed.minDurationSeconds must be >= 0, got -2.5"},
      {"duration on", [](auto& c) { c.segmentation.minDurationOn = -1.0; },
       Kind::invalidConfiguration,
       "Invalid configuration: segmentation.minDurationOn must be >= 0"},
      {"duration off", [](auto& c) { c.segmentation.minDurationOff = -1.0; },
       Kind::invalidConfiguration,
       "Invalid configuration: segmentation.minDurationOff must be >= 0"},
      {"onset", [](auto& c) { c.segmentation.speechOnsetThreshold = 1.5f; },
       Kind::invalidConfiguration,
       "Invalid configuration: speechOnsetThreshold must be within [0, 1], got 1.5"},
      {"offset above onset",
       [](auto& c) {
         c.segmentation.speechOnsetThreshold = 0.3f;
         c.segmentation.speechOffsetThreshold = 0.5f;
       },
       Kind::invalidConfiguration,
       "Invalid configuration: speechOffsetThreshold must be within [0, speechOnsetThreshold], got "
       "0.5"},
      {"first rule wins",
       [](auto& c) {
         c.clustering.threshold = 3.0;
         c.embedding.batchSize = 0;
       },
       Kind::invalidConfiguration,
       "Invalid configuration: clustering.threshold must be within (0, 2], got 3.0"},
  };
  for (const Case& c : cases) {
    OfflineDiarizerConfig config;
    c.change(config);
    if (std::string(c.description).empty()) {
      EXPECT_NO_THROW(config.validate()) << c.name;
      continue;
    }
    try {
      config.validate();
      ADD_FAILURE() << c.name << " passed";
    } catch (const OfflineDiarizationError& error) {
      EXPECT_EQ(error.kind(), c.kind) << c.name;
      EXPECT_STREQ(error.what(), c.description) << c.name;
    }
  }
}

TEST(OfflineDiarizerConfigTest, ATinyStepRatioStillStepsOneSample) {
  OfflineDiarizerConfig config;
  config.segmentation.windowDurationSeconds = 1.0;
  config.segmentation.stepRatio = 0.000001;
  EXPECT_EQ(config.samplesPerStep(), 1);
}

TEST(OfflineDiarizerConfigTest, SpeakerModifiersReplaceEachOther) {
  const auto bounded = OfflineDiarizerConfig{}.withSpeakers(2, 5);
  const auto exact = bounded.withSpeakers(3);
  EXPECT_EQ(exact.clustering.numSpeakers, 3);
  EXPECT_FALSE(exact.clustering.minSpeakers || exact.clustering.maxSpeakers);
  const auto reopened = exact.withSpeakers(2, std::nullopt);
  EXPECT_EQ(reopened.clustering.minSpeakers, 2);
  EXPECT_FALSE(reopened.clustering.numSpeakers || reopened.clustering.maxSpeakers);
}

TEST(OfflineDiarizerConfigTest, TheFlatFormFixesTheRest) {
  auto config = OfflineDiarizerConfig::flat(
      5.0, 8000, 0.1, 0.2, 0.5, 0.6f, 0.4f, 16, false, 0.5,
      OfflineDiarizerConfig::EmbeddingSkipStrategy::maskSimilarity(0.9f), 0.7, 0.1, 0.9, 10, 1e-3,
      0.2, false, "out.json");
  EXPECT_EQ(config.samplesPerWindow(), 40000);
  EXPECT_EQ(config.embeddingSkipStrategy().maskSimilarityThreshold, 0.9f);
  EXPECT_EQ(config.embeddingsPath(), "out.json");
  EXPECT_TRUE(config.clustering.constrainedAssignment);
  EXPECT_FALSE(config.zeroVoteReembed.enabled);
  config.clusteringThreshold() = 1.2;
  EXPECT_EQ(config.clustering.threshold, 1.2);
}

TEST(OfflineDiarizationErrorTest, DescriptionsCarryTheirMessages) {
  EXPECT_STREQ(OfflineDiarizationError::noSpeechDetected().what(), "No speech detected in audio");
  EXPECT_STREQ(OfflineDiarizationError::exportFailed("disk full").what(),
               "Failed to export data: disk full");
  EXPECT_STREQ(OfflineDiarizationError::modelNotLoaded("plda").what(), "Model not loaded: plda");
  EXPECT_STREQ(OfflineDiarizationError::processingFailed("x").what(), "Processing failed: x");
}

}  // namespace
}  // namespace corvane::offline_diarizer_config_test
