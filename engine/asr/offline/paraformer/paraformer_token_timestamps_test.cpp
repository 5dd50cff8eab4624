#include "engine/asr/offline/paraformer/paraformer_token_timestamps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace paraformer_token_timestamps_test {

using Segments = std::vector<TimestampedSegment>;
const std::string wordStart = "\xE2\x96\x81";

TEST(ParaformerTimingHelpersTest, AgreeWithNumpy) {
  const platform::testing::TemporaryFolder folder;
  std::mt19937 random(5);
  std::normal_distribution<float> noise(0.0f, 0.2f);
  std::vector<float> samples(16000 + 93);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = noise(random) * (i % 4000 < 1500 ? 1.0f : 0.05f);
  }
  const auto input = folder.path() / "samples.f32";
  const auto output = folder.path() / "timing.f32";
  std::ofstream(input, std::ios::binary)
      .write(reinterpret_cast<const char*>(samples.data()),
             static_cast<std::streamsize>(samples.size() * sizeof(float)));
  const std::string command = std::string("/usr/bin/python3 '") +
                              CORVANE_PARAFORMER_TIMING_REFERENCE + "' '" + input.string() + "' '" +
                              output.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(output, std::ios::binary | std::ios::ate);
  std::vector<float> reference(static_cast<std::size_t>(in.tellg()) / sizeof(float));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(reference.data()),
          static_cast<std::streamsize>(reference.size() * sizeof(float)));

  const std::vector<float> energies = frameRmsEnergies(samples, 16000, 0.01);
  const std::vector<float> smooth = movingAverage(energies, 3);
  ASSERT_EQ(energies.size(), static_cast<std::size_t>(reference[0]));
  for (std::size_t i = 0; i < energies.size(); ++i) {
    EXPECT_NEAR(energies[i], reference[1 + i], 1e-5f) << i;
    EXPECT_NEAR(smooth[i], reference[1 + energies.size() + i], 1e-5f) << i;
  }
  EXPECT_NEAR(percentile(smooth, 0.1f), reference[1 + 2 * energies.size()], 1e-5f);
  EXPECT_NEAR(percentile(smooth, 0.5f), reference[2 + 2 * energies.size()], 1e-5f);
  EXPECT_TRUE(frameRmsEnergies(std::vector<float>(160, 1.0f), 16000, 0.01).empty());
  EXPECT_EQ(percentile(std::vector<float>{}, 0.5f), 0.0f);
}

TEST(ParaformerTokenTimestampsTest, WithoutLoudRunsTokensTakeSlotsOneAfterAnother) {
  // Alphas of 0.5 per frame: the upsampled scan fires every two thirds of a frame.
  const std::vector<std::string> pieces{wordStart + "a", wordStart + "b", wordStart + "c"};
  const std::vector<float> alphas(6, 0.5f);
  const std::vector<float> silence(32000, 0.0f);
  const Segments segments = paraformerTokenTimestamps(pieces, alphas, silence);
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(segments[0].text, "a");
  EXPECT_EQ(segments[0].startTime, 0.0);
  for (std::size_t i = 1; i < segments.size(); ++i) {
    EXPECT_EQ(segments[i].startTime, segments[i - 1].endTime);
    EXPECT_GE(segments[i].endTime - segments[i].startTime, 0.1 - 1e-9);
  }
}

TEST(ParaformerTokenTimestampsTest, ATokenLandsOnTheNearestLoudRun) {
  // Loud bursts at 0.20-0.29 s and 0.60-0.69 s; one piece fires near 0.6 s.
  std::vector<float> samples(16000, 0.0f);
  for (std::size_t i = 3200; i < 4640; ++i) samples[i] = 0.5f;
  for (std::size_t i = 9600; i < 11040; ++i) samples[i] = 0.5f;
  // Twenty frames of 1/30: the upsampled scan fires at positions 29 (0.58 s) and 59.
  const std::vector<float> alphas(20, 1.0f / 30.0f);
  const Segments segments =
      paraformerTokenTimestamps(std::vector<std::string>{wordStart + "x"}, alphas, samples);
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0].text, "x");
  EXPECT_NEAR(segments[0].startTime, 0.60, 0.015);
  EXPECT_NEAR(segments[0].endTime, 0.68, 0.015);
}

TEST(ParaformerTokenTimestampsTest, ContinuedPiecesBecomeOneWord) {
  const std::vector<float> alphas(9, 0.5f);
  const std::vector<float> silence(16000, 0.0f);
  struct Case {
    std::vector<std::string> pieces;
    std::vector<std::string> texts;
  };
  for (const Case& c : {Case{{wordStart + "hel@@", "lo", wordStart + "there"}, {"hello", "there"}},
                        Case{{wordStart + "a", wordStart + "end@@"}, {"a", "end"}},
                        Case{{wordStart, wordStart + "b"}, {"b"}}}) {
    const Segments segments = paraformerTokenTimestamps(c.pieces, alphas, silence);
    std::vector<std::string> texts;
    for (const auto& segment : segments) texts.push_back(segment.text);
    EXPECT_EQ(texts, c.texts);
  }
  const Segments merged = paraformerTokenTimestamps(
      std::vector<std::string>{wordStart + "hel@@", "lo"}, alphas, silence);
  const Segments apart =
      paraformerTokenTimestamps(std::vector<std::string>{wordStart + "hel", "lo"}, alphas, silence);
  ASSERT_EQ(merged.size(), 1u);
  ASSERT_EQ(apart.size(), 2u);
  EXPECT_EQ(merged[0].startTime, apart[0].startTime);
  EXPECT_EQ(merged[0].endTime, apart[1].endTime);
}

TEST(ParaformerTokenTimestampsTest, NoPiecesOrTooFewFiresGiveNothing) {
  const std::vector<float> silence(16000, 0.0f);
  EXPECT_TRUE(paraformerTokenTimestamps({}, std::vector<float>(5, 0.5f), silence).empty());
  EXPECT_TRUE(paraformerTokenTimestamps(std::vector<std::string>{"a"}, {}, silence).empty());
}

}  // namespace paraformer_token_timestamps_test
}  // namespace corvane
