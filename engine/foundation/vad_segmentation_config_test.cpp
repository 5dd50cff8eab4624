#include "engine/foundation/vad_segmentation_config.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

namespace corvane {
namespace {

TEST(VadSegmentationConfigTest, DefaultsAreTheDocumentedOnes) {
  const VadSegmentationConfig config = VadSegmentationConfig::defaultConfig();
  EXPECT_EQ(config.minSpeechDuration, 0.15);
  EXPECT_EQ(config.minSilenceDuration, 0.75);
  EXPECT_EQ(config.maxSpeechDuration, 14.0);
  EXPECT_EQ(config.speechPadding, 0.1);
  EXPECT_EQ(config.silenceThresholdForSplit, 0.3f);
  EXPECT_FALSE(config.negativeThreshold.has_value());
  EXPECT_EQ(config.negativeThresholdOffset, 0.15f);
  EXPECT_EQ(config.minSilenceAtMaxSpeech, 0.098);
  EXPECT_TRUE(config.useMaxPossibleSilenceAtMaxSpeech);
  EXPECT_NO_THROW(config.validate());
}

struct ThresholdCase {
  const char* name;
  float detectorThreshold;
  std::optional<float> negativeThreshold;
  float offset;
  float speech;
  float negative;
};

TEST(VadSegmentationConfigTest, EffectiveThresholds) {
  const ThresholdCase cases[] = {
      {"follows the detector", 0.85f, std::nullopt, 0.15f, 0.85f, 0.70f},
      {"negative raised to its floor", 0.15f, std::nullopt, 0.15f, 0.15f, 0.01f},
      {"explicit negative sets both", 0.85f, 0.3f, 0.15f, 0.45f, 0.3f},
      {"explicit negative ignores the detector", 0.15f, 0.3f, 0.15f, 0.45f, 0.3f},
      {"speech threshold capped at 1", 0.5f, 0.95f, 0.15f, 1.0f, 0.95f},
  };
  for (const ThresholdCase& c : cases) {
    SCOPED_TRACE(c.name);
    VadSegmentationConfig config;
    config.negativeThreshold = c.negativeThreshold;
    config.negativeThresholdOffset = c.offset;
    const VadThresholds thresholds = config.effectiveThresholds(c.detectorThreshold);
    EXPECT_NEAR(thresholds.speech, c.speech, 1e-6);
    EXPECT_NEAR(thresholds.negative, c.negative, 1e-6);
    EXPECT_NEAR(config.effectiveNegativeThreshold(c.detectorThreshold), c.negative, 1e-6);
  }
}

TEST(VadSegmentationConfigTest, ValidateRejectsValuesOutsideTheirRange) {
  const std::pair<const char*, std::function<void(VadSegmentationConfig&)>> cases[] = {
      {"negative min speech", [](auto& c) { c.minSpeechDuration = -0.1; }},
      {"negative min silence", [](auto& c) { c.minSilenceDuration = -1; }},
      {"negative padding", [](auto& c) { c.speechPadding = -0.01; }},
      {"negative silence at max speech", [](auto& c) { c.minSilenceAtMaxSpeech = -1; }},
      {"zero max speech", [](auto& c) { c.maxSpeechDuration = 0; }},
      {"NaN max speech", [](auto& c) { c.maxSpeechDuration = std::nan(""); }},
      {"split threshold above 1", [](auto& c) { c.silenceThresholdForSplit = 1.5f; }},
      {"split threshold below 0", [](auto& c) { c.silenceThresholdForSplit = -0.1f; }},
      {"negative offset", [](auto& c) { c.negativeThresholdOffset = -0.1f; }},
      {"negative threshold above 1", [](auto& c) { c.negativeThreshold = 1.1f; }},
      {"NaN negative threshold", [](auto& c) { c.negativeThreshold = std::nanf(""); }},
  };
  for (const auto& [name, change] : cases) {
    SCOPED_TRACE(name);
    VadSegmentationConfig config;
    change(config);
    EXPECT_THROW(config.validate(), std::invalid_argument);
  }
  VadSegmentationConfig unlimited;
  unlimited.maxSpeechDuration = std::numeric_limits<double>::infinity();
  unlimited.negativeThreshold = 0.0f;
  EXPECT_NO_THROW(unlimited.validate());
}

TEST(VadSegmentationConfigTest, SampleCountsTruncateAndRefuseWhatDoesNotFit) {
  EXPECT_EQ(vadSampleCount(0.1), 1600);
  EXPECT_EQ(vadSampleCount(0.098), 1568);
  EXPECT_EQ(vadSampleCount(0.75), 12000);
  EXPECT_EQ(vadSampleCount(1.0 / 16000 * 0.999), 0);
  EXPECT_EQ(vadSampleCount(0.5, 8000), 4000);
  EXPECT_EQ(vadSampleCount(1.001), 16016);  // 16015.999... in doubles
  // Times made from sample positions give the positions back.
  for (const std::int64_t position : {1001, 1003, 16002, 16005}) {
    EXPECT_EQ(vadSampleCount(static_cast<double>(position) / 16000), position);
  }
  EXPECT_THROW(vadSampleCount(std::numeric_limits<double>::infinity()), std::invalid_argument);
  EXPECT_THROW(vadSampleCount(std::nan("")), std::invalid_argument);
  EXPECT_THROW(vadSampleCount(1e300), std::invalid_argument);
}

}  // namespace
}  // namespace corvane
