#include "whisper/shell/audio_energy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace audio_energy_test {
namespace {

std::vector<float> level(float rms, std::size_t count = 1600) {
  return std::vector<float>(count, rms);
}

TEST(AudioEnergy, RelativeEnergyMapsTheReferenceToZeroAndFullScaleToOne) {
  struct Case {
    float rms;
    std::optional<float> reference;
    float expected;
  };
  const Case cases[] = {
      {0.01f, std::nullopt, 1.0f / 3},
      {0.1f, std::nullopt, 2.0f / 3},
      {0.001f, std::nullopt, 0},
      {0.0001f, std::nullopt, 0},
      {1, std::nullopt, 1},
      {0.1f, 0.01f, 0.5f},
      {0, std::nullopt, 0},
      {0.01f, 0.0f, 0.75f},
      {0.01f, std::numeric_limits<float>::quiet_NaN(), 0.75f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(larkspur::calculateRelativeEnergy(level(c.rms), c.reference), c.expected, 1e-5)
        << c.rms;
  }
}

TEST(AudioEnergy, EnergyHoldsLevelPeakAndFloor) {
  const std::vector<float> samples = {0.5f, -1.0f, 0.25f, -0.5f};
  const larkspur::AudioEnergy energy = larkspur::calculateEnergy(samples);
  EXPECT_NEAR(energy.avg, std::sqrt((0.25 + 1 + 0.0625 + 0.25) / 4), 1e-6);
  EXPECT_EQ(energy.max, 1.0f);
  EXPECT_EQ(energy.min, 0.25f);
  EXPECT_EQ(larkspur::calculateEnergy({}), larkspur::AudioEnergy{});
}

TEST(AudioEnergy, VoiceIsLookedForInTheOlderPartOfTheNewStretch) {
  // Entry i of thirty is loud alone: which entries each span of time looks at.
  const auto loudAt = [](std::size_t count, std::size_t loud) {
    std::vector<float> energies(count, 0.0f);
    energies[loud] = 0.9f;
    return energies;
  };
  struct Case {
    std::size_t count;
    float seconds;
    std::size_t loud;
    bool expected;
  };
  const Case cases[] = {
      {30, 1.0f, 20, true},  {30, 1.0f, 19, false},  // the last ten
      {30, 2.5f, 5, true},   {30, 2.5f, 19, true},  {30, 2.5f, 4, false},
      {30, 2.5f, 20, false},  // the newest ten are left out
      {12, 2.5f, 9, true},   {12, 2.5f, 10, false}, {30, -1.0f, 29, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(larkspur::isVoiceDetected(loudAt(c.count, c.loud), c.seconds, 0.3f), c.expected)
        << c.count << " " << c.seconds << " " << c.loud;
  }
  EXPECT_FALSE(larkspur::isVoiceDetected({}, 2.0f, 0.3f));
  EXPECT_THROW(larkspur::isVoiceDetected({}, std::numeric_limits<float>::infinity(), 0.3f),
               std::invalid_argument);
}

TEST(AudioEnergy, ChunksReachTheirOverlapAndStopAtTheSamples) {
  std::vector<float> samples(3300, 0.0f);
  std::fill(samples.begin() + 3200, samples.end(), 0.5f);
  EXPECT_EQ(larkspur::calculateVoiceActivityInChunks(samples, 3, 1600, 0, 0.02f),
            (std::vector<bool>{false, false, true}));
  // The overlap lets chunk 1 hear the start of chunk 2; a chunk past the samples is silent.
  EXPECT_EQ(larkspur::calculateVoiceActivityInChunks(samples, 4, 1600, 200, 0.02f),
            (std::vector<bool>{false, true, true, false}));
  EXPECT_THROW(larkspur::calculateVoiceActivityInChunks(samples, -1, 1600, 0, 0.02f),
               std::invalid_argument);
  EXPECT_THROW(larkspur::calculateVoiceActivityInChunks(samples, 1, 0, 0, 0.02f),
               std::invalid_argument);
}

}  // namespace
}  // namespace audio_energy_test
