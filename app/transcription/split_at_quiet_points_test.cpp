#include "app/transcription/split_at_quiet_points.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace sayl {
namespace {

constexpr int rate = 16000;

std::vector<float> loud(std::size_t samples) { return std::vector<float>(samples, 0.5f); }

std::vector<std::size_t> sizes(const std::vector<std::vector<float>>& pieces) {
  std::vector<std::size_t> result;
  for (const auto& piece : pieces) result.push_back(piece.size());
  return result;
}

TEST(SplitAtQuietPointsTest, AudioWithinTheLimitIsOnePiece) {
  EXPECT_EQ(sizes(splitAtQuietPoints(loud(320000), rate, 20)), std::vector<std::size_t>{320000});
  EXPECT_EQ(sizes(splitAtQuietPoints({}, rate, 20)), std::vector<std::size_t>{0});
}

TEST(SplitAtQuietPointsTest, EachCutFallsTenMillisecondsIntoTheQuietestWindowBeforeTheLimit) {
  auto samples = loud(720000);
  // Quiet 20 ms windows 2 s before the first limit and 1 s before the second.
  const std::size_t firstQuiet = 320000 - 32000;
  std::fill_n(samples.begin() + firstQuiet, 320, 0.0f);
  const std::size_t secondStart = firstQuiet + 160;
  const std::size_t secondQuiet = secondStart + 320000 - 16000;
  std::fill_n(samples.begin() + secondQuiet, 320, 0.0f);

  const auto pieces = splitAtQuietPoints(samples, rate, 20);

  EXPECT_EQ(sizes(pieces), (std::vector<std::size_t>{secondStart, secondQuiet + 160 - secondStart,
                                                     720000 - (secondQuiet + 160)}));
}

TEST(SplitAtQuietPointsTest, TiesGoToTheEarliestWindow) {
  const auto pieces = splitAtQuietPoints(loud(400000), rate, 20);
  // Every window is as loud: the first of the last 3 s, at 17 s, is taken.
  EXPECT_EQ(sizes(pieces), (std::vector<std::size_t>{272160, 400000 - 272160}));
}

// The Cohere front end gives no mel frame for fewer than 160 samples: even audio just one sample
// over the limit, quietest right at the limit, leaves a last piece longer than that.
TEST(SplitAtQuietPointsTest, TheLastPieceAlwaysHoldsAMelFrame) {
  auto samples = loud(320001);
  std::fill(samples.end() - 321, samples.end() - 1, 0.0f);
  const auto pieces = splitAtQuietPoints(samples, rate, 20);
  EXPECT_EQ(sizes(pieces), (std::vector<std::size_t>{319840, 161}));
}

// Below the 3 s search span the search would begin before the piece and cut backwards; it is
// kept inside the piece.
TEST(SplitAtQuietPointsTest, ALimitShorterThanTheSearchSpanCutsInsideEachPiece) {
  auto samples = loud(40000);
  const auto pieces = splitAtQuietPoints(samples, rate, 1);
  std::size_t total = 0;
  for (const auto& piece : pieces) {
    EXPECT_GT(piece.size(), 0u);
    EXPECT_LE(piece.size(), 16000u);
    total += piece.size();
  }
  EXPECT_EQ(total, 40000u);
}

TEST(SplitAtQuietPointsTest, PiecesKeepEverySampleInOrder) {
  std::vector<float> samples(700000);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i % 997) / 997;
  std::vector<float> joined;
  for (const auto& piece : splitAtQuietPoints(samples, rate, 20)) {
    EXPECT_LE(piece.size(), 320000u);
    joined.insert(joined.end(), piece.begin(), piece.end());
  }
  EXPECT_EQ(joined, samples);
}

}  // namespace
}  // namespace sayl
