#include "whisper/shell/voice_activity_detector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace voice_activity_detector_test {
namespace {

using larkspur::EnergyVAD;
using larkspur::VoiceActivityDetector;
using Range = std::pair<std::int64_t, std::int64_t>;

// A detector whose flags are given, to test what the base class builds on them.
class ScriptedDetector final : public VoiceActivityDetector {
 public:
  explicit ScriptedDetector(std::vector<bool> flags)
      : VoiceActivityDetector(16000, 1600, 0), flags_(std::move(flags)) {}
  std::vector<bool> voiceActivity(std::span<const float>) const override { return flags_; }

 private:
  std::vector<bool> flags_;
};

TEST(EnergyVAD, FramesAreJudgedByTheirLevel) {
  const EnergyVAD vad;
  std::vector<float> samples(16000, 0.0f);
  for (std::size_t i = 1600; i < 3200; ++i) {
    samples[i] = static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * i / 16000));
  }
  const auto flags = vad.voiceActivity(samples);
  ASSERT_EQ(flags.size(), 10u);
  EXPECT_FALSE(flags[0]);
  EXPECT_TRUE(flags[1]);
  EXPECT_FALSE(flags[2]);
  EXPECT_EQ(vad.voiceActivity(std::vector<float>(1601, 0.0f)).size(), 2u);
  EXPECT_TRUE(vad.voiceActivity(std::vector<float>{}).empty());
  // A level equal to the threshold is no speech.
  EXPECT_FALSE(EnergyVAD(16000, 4, 0, 0.5f).voiceActivity(std::vector<float>(4, 0.5f))[0]);
}

TEST(EnergyVAD, AnOverlappingFrameLooksFurtherButFramesStartAtTheirStride) {
  std::vector<float> samples(4800, 0.0f);
  std::fill(samples.begin() + 1800, samples.end(), 1.0f);
  const EnergyVAD plain(16000, 1600, 0, 0.1f);
  const EnergyVAD overlapping(16000, 1600, 800, 0.1f);
  EXPECT_EQ(plain.voiceActivity(samples), (std::vector<bool>{false, true, true}));
  EXPECT_EQ(overlapping.voiceActivity(samples), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(EnergyVAD::fromSeconds(16000, 0.1f, 0.05f, 0.02f).frameOverlapSamples(), 800);
}

TEST(VoiceActivityDetector, ActiveChunksAndLongestSilence) {
  const ScriptedDetector detector({true, true, false, true});
  EXPECT_EQ(detector.calculateActiveChunks(std::vector<float>(6400)),
            (std::vector<Range>{{0, 3200}, {4800, 6400}}));
  EXPECT_EQ(detector.calculateActiveChunks(std::vector<float>(5000)),
            (std::vector<Range>{{0, 3200}, {4800, 5000}}));
  EXPECT_EQ(VoiceActivityDetector::findLongestSilence({false, false, true, false, false}),
            Range(0, 2));
  EXPECT_EQ(VoiceActivityDetector::findLongestSilence({true, false, true, false, false}),
            Range(3, 5));
  EXPECT_EQ(VoiceActivityDetector::findLongestSilence({true, true}), std::nullopt);
  EXPECT_EQ(VoiceActivityDetector::findLongestSilence({}), std::nullopt);
  EXPECT_FLOAT_EQ(detector.voiceActivityIndexToSeconds(5), 0.5f);
  EXPECT_EQ(detector.voiceActivityIndexToAudioSampleIndex(5), 8000);
}

}  // namespace
}  // namespace voice_activity_detector_test
