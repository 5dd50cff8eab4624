#include "engine/asr/streaming/sliding_window_asr_config.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/asr/streaming/sliding_window_asr_error.h"
#include "engine/asr/streaming/sliding_window_transcription_update.h"

namespace corvane {
namespace sliding_window_asr_config_test {

std::string validationMessage(const SlidingWindowAsrConfig& config) {
  try {
    config.validate();
  } catch (const SlidingWindowAsrError& error) {
    EXPECT_EQ(error.kind(), SlidingWindowAsrErrorKind::invalidConfiguration);
    return error.what();
  }
  return "";
}

TEST(SlidingWindowAsrConfigTest, PresetsFillTheModelsWindowExactly) {
  for (const auto* config :
       {&SlidingWindowAsrConfig::defaultConfig(), &SlidingWindowAsrConfig::lenient()}) {
    EXPECT_EQ(config->windowSamples(), 240000);
    EXPECT_NO_THROW(config->validate());
  }
  EXPECT_EQ(SlidingWindowAsrConfig::defaultConfig().confirmationThreshold, 0.85);
  EXPECT_EQ(SlidingWindowAsrConfig::lenient().confirmationThreshold, 0.8);
  EXPECT_EQ(SlidingWindowAsrConfig::lenient().hypothesisChunkSeconds, 1.0);
}

TEST(SlidingWindowAsrConfigTest, ConvenienceConstructorsDeriveTheHypothesisChunk) {
  EXPECT_EQ(SlidingWindowAsrConfig::withChunk(1.5, 0.9).hypothesisChunkSeconds, 0.75);
  EXPECT_EQ(SlidingWindowAsrConfig::withChunk(11.0, 0.9).hypothesisChunkSeconds, 1.0);
  EXPECT_EQ(SlidingWindowAsrConfig::withThreshold(0.9, 1.5),
            SlidingWindowAsrConfig::withChunk(1.5, 0.9));
  const auto config = SlidingWindowAsrConfig::withChunk(3.0, 0.7);
  EXPECT_EQ(config.leftContextSeconds, 2.0);
  EXPECT_EQ(config.rightContextSeconds, 2.0);
  EXPECT_EQ(config.minContextForConfirmation, 10.0);
  EXPECT_FALSE(config.tdtConfig);
  EXPECT_FALSE(config.language);
}

TEST(SlidingWindowAsrConfigTest, CopiesReplaceOneSettingOnly) {
  TdtConfig tdt;
  tdt.maxSymbolsPerStep = 3;
  const auto withTdt = SlidingWindowAsrConfig::defaultConfig().withTdtConfig(tdt);
  EXPECT_EQ(withTdt.tdtConfig, tdt);
  const auto withLanguage = withTdt.withLanguage(Language::german);
  EXPECT_EQ(withLanguage.language, Language::german);
  EXPECT_EQ(withLanguage.tdtConfig, tdt);
  const auto cleared = withLanguage.withLanguage(std::nullopt);
  EXPECT_FALSE(cleared.language);
  EXPECT_EQ(cleared.chunkSeconds, 11.0);
}

TEST(SlidingWindowAsrConfigTest, EachDurationIsTruncatedOnItsOwn) {
  SlidingWindowAsrConfig config = SlidingWindowAsrConfig::defaultConfig();
  config.leftContextSeconds = 0.00003;
  EXPECT_EQ(config.windowSamples(), 176000 + 32000);
}

TEST(SlidingWindowAsrConfigTest, AWindowOverFifteenSecondsIsRefusedWithItsNumbers) {
  SlidingWindowAsrConfig config = SlidingWindowAsrConfig::defaultConfig();
  config.leftContextSeconds = 4.0;
  EXPECT_EQ(validationMessage(config),
            "Invalid configuration: leftContextSeconds + chunkSeconds + rightContextSeconds = "
            "17.0s (272000 samples) exceeds the model's maximum input of 15.0s (240000 samples at "
            "16 kHz)");
}

TEST(SlidingWindowAsrConfigTest, DurationsThatCannotScheduleWindowsAreRefused) {
  struct Case {
    const char* name;
    double left;
    double chunk;
    double right;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"zero chunk", 2.0, 0.0, 2.0},
      {"chunk under one sample", 2.0, 0.00005, 2.0},
      {"negative chunk", 2.0, -1.0, 2.0},
      {"negative left context", -3.0, 11.0, 2.0},
      {"negative right context", 2.0, 11.0, -0.5},
      {"not a number", nan, 11.0, 2.0},
      {"infinite right context", 2.0, 11.0, infinity},
      {"astronomical chunk", 0.0, 1e300, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SlidingWindowAsrConfig config = SlidingWindowAsrConfig::defaultConfig();
    config.leftContextSeconds = c.left;
    config.chunkSeconds = c.chunk;
    config.rightContextSeconds = c.right;
    EXPECT_NE(validationMessage(config), "");
  }
  SlidingWindowAsrConfig oneSample = SlidingWindowAsrConfig::defaultConfig();
  oneSample.chunkSeconds = 1.0 / 16000;
  EXPECT_NO_THROW(oneSample.validate());
}

TEST(SlidingWindowAsrErrorTest, DescriptionsNameTheirCase) {
  EXPECT_EQ(SlidingWindowAsrError::streamAlreadyExists(AudioSource::system).errorDescription(),
            "A stream already exists for source: system");
  EXPECT_EQ(SlidingWindowAsrError::audioBufferProcessingFailed("bad").errorDescription(),
            "Audio buffer processing failed: bad");
  EXPECT_EQ(SlidingWindowAsrError::audioConversionFailed("bad").errorDescription(),
            "Audio conversion failed: bad");
  EXPECT_EQ(SlidingWindowAsrError::modelProcessingFailed("bad").errorDescription(),
            "Model processing failed: bad");
  EXPECT_EQ(SlidingWindowAsrError::modelsNotLoaded().errorDescription(),
            "ASR models have not been loaded");
  EXPECT_EQ(SlidingWindowAsrError::bufferOverflow().errorDescription(),
            "Audio buffer overflow occurred");
}

TEST(SlidingWindowTranscriptionUpdateTest, TokenTextsFollowTheTimings) {
  SlidingWindowTranscriptionUpdate update;
  EXPECT_TRUE(update.tokenTexts().empty());
  update.tokenTimings = {{"▁hel", 1, 0.0, 0.08, 0.9f}, {"lo", 2, 0.08, 0.16, 0.8f}};
  EXPECT_EQ(update.tokenTexts(), (std::vector<std::string>{"▁hel", "lo"}));
}

}  // namespace sliding_window_asr_config_test
}  // namespace corvane
