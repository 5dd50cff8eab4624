#include "engine/tts/luxtts/luxtts_continuation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

namespace corvane {
namespace luxtts_continuation_test {

namespace K = LuxTtsContinuation;
using ::testing::ElementsAre;

std::vector<LuxTtsTokenId> ids(std::size_t count) {
  std::vector<LuxTtsTokenId> tokens(count);
  std::iota(tokens.begin(), tokens.end(), 100);
  return tokens;
}

std::vector<std::size_t> sizes(const std::vector<std::vector<LuxTtsTokenId>>& spans) {
  std::vector<std::size_t> result;
  for (const auto& span : spans) result.push_back(span.size());
  return result;
}

TEST(LuxTtsContinuationTest, SpanTokenLimit) {
  struct Case {
    std::int64_t frames, tokens;
    double speed;
    std::int64_t limit;
  };
  const Case cases[] = {
      {469, 50, 1.0, 49},
      {160, 20, 1.0, 58},
      {469, 300, 1.0, 1},
      {0, 50, 1.0, 102},
      {469, 67, 1.0, 66},
      {469, 30, 0.0, 102},
      // An infinite speed, or one whose quotient passes the 64-bit range, leaves the limit to
      // the token slots.
      {469, 50, std::numeric_limits<double>::infinity(), 102},
      {469, 50, 1e300, 102},
      {469, 50, std::nan(""), 102},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(K::spanTokenLimit(c.frames, c.tokens, c.speed), c.limit)
        << c.frames << " " << c.tokens << " " << c.speed;
  }
}

TEST(LuxTtsContinuationTest, BalancedSpansPreferBreaksNearTheIdealCut) {
  EXPECT_THAT(sizes(K::balancedSpans(ids(250), 102, {})), ElementsAre(83, 84, 83));
  const std::vector<LuxTtsTokenId> tokens = ids(250);
  // A break token at index 79 lets the first cut fall at 80, inside the window around 83.
  EXPECT_THAT(sizes(K::balancedSpans(tokens, 102, {tokens[79]})), ElementsAre(80, 85, 85));
  // The nearer of two breaks wins; on a tie the earlier one.
  EXPECT_THAT(sizes(K::balancedSpans(tokens, 102, {tokens[79], tokens[85]})),
              ElementsAre(80, 85, 85));
  EXPECT_THAT(sizes(K::balancedSpans(tokens, 102, {tokens[80], tokens[84]})),
              ElementsAre(81, 85, 84));
  EXPECT_THAT(sizes(K::balancedSpans(ids(10), 10, {})), ElementsAre(10));
  EXPECT_TRUE(K::balancedSpans(ids(0), 10, {}).empty());
  EXPECT_THAT(sizes(K::balancedSpans(ids(5), 1, {})), ElementsAre(1, 1, 1, 1, 1));
}

TEST(LuxTtsContinuationTest, PauseCountsAndEnds) {
  constexpr LuxTtsTokenId a = 1, b = 2, space = 3, comma = 4, stop = 5;
  const K::TokenSet pause{comma, stop};
  const K::TokenSet breaks{comma, stop, space};
  EXPECT_EQ(K::interiorPauseCount(
                std::vector<LuxTtsTokenId>{a, space, comma, space, b, space, stop}, pause, breaks),
            1);
  EXPECT_EQ(K::interiorPauseCount(std::vector<LuxTtsTokenId>{comma, space}, pause, breaks), 0);
  EXPECT_TRUE(K::endsAtPause(std::vector<LuxTtsTokenId>{a, comma, space, space}, pause, breaks));
  EXPECT_FALSE(K::endsAtPause(std::vector<LuxTtsTokenId>{a, comma, b}, pause, breaks));
  EXPECT_FALSE(K::endsAtPause(std::vector<LuxTtsTokenId>{space, space}, pause, breaks));
}

TEST(LuxTtsContinuationTest, ExtraPausePositionsAndTheirSpans) {
  EXPECT_THAT(K::extraPausePositions("abcd...x(yz)"), ElementsAre(4.0 / 12, 8.0 / 12, 11.0 / 12));
  EXPECT_THAT(K::extraPausePositions("abcd..."), ElementsAre(4.0 / 7));
  EXPECT_TRUE(K::extraPausePositions("abcd..").empty());
  EXPECT_TRUE(K::extraPausePositions("it's ‘so’.").empty());
  // Characters, not bytes: "é" and the ellipsis character count once each.
  EXPECT_THAT(K::extraPausePositions("é…«"), ElementsAre(1.0 / 3, 2.0 / 3));
  const std::vector<std::int64_t> lengths{83, 84, 83};
  EXPECT_THAT(K::distributePauses(lengths, std::vector<double>{0.25, 0.75}), ElementsAre(1, 0, 1));
  EXPECT_THAT(K::distributePauses(lengths, std::vector<double>{1.0, 2.0}), ElementsAre(0, 0, 2));
  EXPECT_THAT(K::distributePauses(std::vector<std::int64_t>{0, 0}, std::vector<double>{0.5}),
              ElementsAre(0, 0));
  EXPECT_TRUE(K::distributePauses({}, std::vector<double>{0.5}).empty());
}

std::vector<float> burst(std::size_t total, std::size_t from, std::size_t to) {
  std::vector<float> samples(total, 0.0F);
  for (std::size_t index = from; index < to; ++index) samples[index] = 0.5F;
  return samples;
}

TEST(LuxTtsContinuationTest, SpeechRunsAndPauses) {
  const K::SpeechRuns silence = K::speechRuns(std::vector<float>(48000, 0.0F), 48000);
  EXPECT_TRUE(silence.runs.empty());
  EXPECT_EQ(silence.windowSize, 480);
  EXPECT_TRUE(K::speechRuns(burst(48000, 4800, 6720), 48000).runs.empty());
  EXPECT_THAT(K::speechRuns(burst(48000, 4800, 7680), 48000).runs,
              ElementsAre(K::SpeechRun{10, 16}));
  EXPECT_EQ(K::speechRuns(std::vector<float>(100, 0.5F), 48000).windowSize, 480);
  EXPECT_EQ(K::speechRuns(std::vector<float>(4, 0.5F), 0).windowSize, 1);
  EXPECT_EQ(K::speechPauseCount({{0, 10}, {17, 30}}, 480, 48000), 0);
  EXPECT_EQ(K::speechPauseCount({{0, 10}, {18, 30}}, 480, 48000), 1);
  EXPECT_EQ(K::speechPauseCount({{0, 10}}, 480, 48000), 0);
}

TEST(LuxTtsContinuationTest, FitAndCrossfade) {
  std::vector<float> samples(1000, 1.0F);
  K::fitToFrames(samples, 3);
  EXPECT_EQ(samples.size(), 768U);
  samples.assign(500, 1.0F);
  K::fitToFrames(samples, 3);
  EXPECT_EQ(samples.size(), 768U);
  EXPECT_EQ(samples.back(), 0.0F);

  std::vector<float> output(5, 0.0F);
  const std::vector<float> source(10, 1.0F);
  K::appendCrossfaded(source, 0, 10, output, 1440);
  EXPECT_THAT(output, ElementsAre(0.0F, 0.25F, 0.5F, 0.75F, 1.0F, 1.0F, 1.0F, 1.0F, 1.0F, 1.0F));
  std::vector<float> single{2.0F};
  K::appendCrossfaded(source, 3, 5, single, 1);
  EXPECT_THAT(single, ElementsAre(1.5F, 1.0F));
  std::vector<float> empty;
  K::appendCrossfaded(source, 2, 4, empty, 1440);
  EXPECT_EQ(empty.size(), 2U);
  K::appendCrossfaded(source, 4, 4, empty, 1440);
  EXPECT_EQ(empty.size(), 2U);
}

}  // namespace luxtts_continuation_test
}  // namespace corvane
