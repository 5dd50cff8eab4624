#include "engine/foundation/audio_wav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace corvane {
namespace {

std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

std::int16_t sampleAt(const std::vector<std::uint8_t>& b, std::size_t index) {
  const std::size_t at = 44 + 2 * index;
  return static_cast<std::int16_t>(b[at] | (b[at + 1] << 8));
}

TEST(AudioWAVTest, EmptyImageIsAHeaderOnly) {
  const auto bytes = AudioWAV::wavData({}, 16000, false);
  ASSERT_EQ(bytes.size(), 44u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  EXPECT_EQ(u32(bytes, 4), 36u);
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(u32(bytes, 16), 16u);
  EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
  EXPECT_EQ(u32(bytes, 40), 0u);
}

TEST(AudioWAVTest, RatesAndSamples) {
  const std::vector<float> samples{1.0f, -1.0f, 0.5f, -2.0f, 3.0f, NAN, 0.0f};
  const auto bytes = AudioWAV::wavData(samples, 24000, false);
  EXPECT_EQ(u32(bytes, 24), 24000u);
  EXPECT_EQ(u32(bytes, 28), 48000u);
  EXPECT_EQ(u32(bytes, 40), 14u);
  EXPECT_EQ(u32(bytes, 4), 50u);
  const std::vector<std::int16_t> expected{32767, -32767, 16383, -32767, 32767, 32767, 0};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(sampleAt(bytes, i), expected[i]) << i;
}

TEST(AudioWAVTest, Normalization) {
  const std::vector<float> quiet{0.5f, -0.25f};
  const auto normalized = AudioWAV::wavData(quiet, 16000, true);
  EXPECT_EQ(sampleAt(normalized, 0), 32767);
  EXPECT_EQ(sampleAt(normalized, 1), -16383);
  const std::vector<float> silence(4, 0.0f);
  const auto zeros = AudioWAV::wavData(silence, 16000, true);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(sampleAt(zeros, i), 0);
}

TEST(AudioWAVTest, RatesThatDoNotFitAreRefused) {
  EXPECT_THROW(AudioWAV::wavData({}, -1, false), std::invalid_argument);
  EXPECT_THROW(AudioWAV::wavData({}, 3e9, false), std::invalid_argument);
  EXPECT_THROW(AudioWAV::wavData({}, NAN, false), std::invalid_argument);
}

}  // namespace
}  // namespace corvane
