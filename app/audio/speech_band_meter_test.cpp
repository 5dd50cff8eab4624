#include "app/audio/speech_band_meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace sayl {
namespace {

constexpr double kRate = 16000;

std::vector<float> sine(double frequency, std::size_t frames, float amplitude = 0.5f,
                        std::size_t offset = 0) {
  std::vector<float> samples(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    samples[i] =
        amplitude *
        static_cast<float>(std::sin(2 * std::numbers::pi * frequency * double(i + offset) / kRate));
  }
  return samples;
}

TEST(SpeechBandMeterTest, CoefficientsPlaceTheBandAt120To3600Hz) {
  const SpeechBandMeter meter(kRate);
  EXPECT_NEAR(meter.highPassAlpha(), 0.954997f, 1e-6);
  EXPECT_NEAR(meter.lowPassAlpha(), 0.585701f, 1e-6);
}

TEST(SpeechBandMeterTest, SilenceOnAFreshMeterIsAnAllZeroFrameThatStillCounts) {
  SpeechBandMeter meter(kRate);
  const std::vector<float> silence(1600, 0.0f);
  const auto frame = meter.measure(silence);
  ASSERT_TRUE(frame);
  EXPECT_EQ(*frame, (AudioMeterFrame{0, 0, 0, 1, 0.1}));
  EXPECT_EQ(meter.accumulatedVoicedSeconds(), 0);
  EXPECT_DOUBLE_EQ(meter.capturedDuration(), 0.1);
}

TEST(SpeechBandMeterTest, FiltersCarryOverSoSilenceAfterSoundStillRingsInTheBand) {
  SpeechBandMeter meter(kRate);
  meter.measure(sine(1000, 1600));
  const std::vector<float> silence(64, 0.0f);
  const auto frame = meter.measure(silence);
  ASSERT_TRUE(frame);
  EXPECT_GT(frame->rms, 0.0f);
  EXPECT_GT(frame->peak, 0.0f);
  EXPECT_EQ(frame->sequence, 2u);
  // The overall level of the silent buffer itself is 0: it is not voiced.
  EXPECT_DOUBLE_EQ(meter.accumulatedVoicedSeconds(), 0.1);
}

TEST(SpeechBandMeterTest, LevelExactlyAtTheVoicedThresholdDoesNotCount) {
  SpeechBandMeter meter(kRate);
  // Four equal samples: the mean of the squares is exact, so the level is 0.012f itself.
  const std::vector<float> level(4, SpeechBandMeter::voicedThreshold);
  meter.measure(level);
  ASSERT_EQ(meter.maxRMS(), SpeechBandMeter::voicedThreshold);
  EXPECT_EQ(meter.accumulatedVoicedSeconds(), 0);

  const std::vector<float> louder(4, std::nextafter(SpeechBandMeter::voicedThreshold, 1.0f));
  meter.measure(louder);
  EXPECT_DOUBLE_EQ(meter.accumulatedVoicedSeconds(), 4 / kRate);
}

TEST(SpeechBandMeterTest, EmptyBufferChangesNothing) {
  SpeechBandMeter meter(kRate);
  EXPECT_FALSE(meter.measure({}));
  EXPECT_EQ(meter.meterSequence(), 0u);
}

TEST(SpeechBandMeterTest, SequenceAndTimestampCountEveryBuffer) {
  SpeechBandMeter meter(kRate);
  const auto first = meter.measure(sine(440, 320));
  const auto second = meter.measure(sine(440, 160, 0.5f, 320));
  EXPECT_EQ(first->sequence, 1u);
  EXPECT_DOUBLE_EQ(first->timestamp, 0.02);
  EXPECT_EQ(second->sequence, 2u);
  EXPECT_DOUBLE_EQ(second->timestamp, 0.03);
  EXPECT_NEAR(meter.maxRMS(), 0.5 / std::sqrt(2.0), 0.01);
  EXPECT_DOUBLE_EQ(meter.accumulatedVoicedSeconds(), 0.03);
}

struct BandShareCase {
  double frequency;
  float share;
};

class SpeechBandShareTest : public ::testing::TestWithParam<BandShareCase> {};

TEST_P(SpeechBandShareTest, SteadySineReportsItsShareOnceTheFiltersRanIn) {
  SpeechBandMeter meter(kRate);
  meter.measure(sine(GetParam().frequency, 1600));
  const auto frame = meter.measure(sine(GetParam().frequency, 1600, 0.5f, 1600));
  ASSERT_TRUE(frame);
  EXPECT_NEAR(frame->speechBandShare, GetParam().share, 0.015);
}

INSTANTIATE_TEST_SUITE_P(Frequencies, SpeechBandShareTest,
                         ::testing::Values(BandShareCase{1000, 0.80f}, BandShareCase{120, 0.49f},
                                           BandShareCase{50, 0.14f}));

}  // namespace
}  // namespace sayl
