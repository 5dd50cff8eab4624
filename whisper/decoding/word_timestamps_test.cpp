#include "whisper/decoding/word_timestamps.h"

#include <gtest/gtest.h>

#include "platform/ml/ml_multi_array.h"
#include "whisper/core/whisper_error.h"
#include "whisper/decoding/constants.h"
#include "whisper/decoding/segment_seeker.h"
#include "whisper/decoding/testing/test_whisper_tokenizer.h"

namespace word_timestamps_test {
namespace {

using larkspur::SegmentSeeker;
using larkspur::TranscriptionSegment;
using larkspur::WordTiming;
using Tok = larkspur::testing::TestWhisperTokenizer;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using Ids = std::vector<std::int64_t>;

// Weight 1 where a row's token is heard, 0 elsewhere: rows × frames, float16.
std::shared_ptr<MLMultiArray> weightsHeardAt(std::int64_t rows, std::int64_t frames,
                                             const std::vector<std::pair<int, int>>& heard) {
  auto weights = MLMultiArray::create({rows, frames}, MLMultiArrayDataType::float16);
  for (std::size_t row = 0; row < heard.size(); ++row) {
    for (int frame = heard[row].first; frame < heard[row].second; ++frame) {
      const std::int64_t at[] = {static_cast<std::int64_t>(row), frame};
      weights->setValue(at, 1.0);
    }
  }
  return weights;
}

WordTiming word(std::string text, float start, float end) {
  return WordTiming{std::move(text), {Tok::kHello}, start, end, 1.0f};
}

TEST(WordTimestamps, WarpingFollowsTheLargestWeights) {
  const auto weights = weightsHeardAt(3, 6, {{0, 2}, {2, 5}, {5, 6}});
  const auto [text, time] = larkspur::alignTokensToFrames(*weights);
  // A tie between the diagonal and a row step goes to the column step, so the path steps
  // sideways into each new row.
  EXPECT_EQ(text, (Ids{0, 0, 1, 1, 1, 1, 2, 2}));
  EXPECT_EQ(time, (Ids{0, 1, 1, 2, 3, 4, 4, 5}));

  const auto flat = MLMultiArray::create({6}, MLMultiArrayDataType::float16);
  EXPECT_THROW(larkspur::alignTokensToFrames(*flat), ferrowind::WhisperError);
}

TEST(WordTimestamps, DurationLimitsComeFromTheUpperMedian) {
  struct Case {
    std::vector<float> durations;
    float median;
  };
  const Case cases[] = {{{0.2f, 0.4f, 0.6f, 0.8f}, 0.6f},
                        {{1.0f, 1.2f, 0.9f}, 0.7f},
                        {{0.0f, -1.0f}, 0.0f},
                        {{}, 0.0f}};
  for (const Case& c : cases) {
    std::vector<WordTiming> words;
    for (const float duration : c.durations) words.push_back(word(" a", 1.0f, 1.0f + duration));
    const auto [median, maxDuration] = SegmentSeeker::calculateWordDurationConstraints(words);
    EXPECT_FLOAT_EQ(median, c.median);
    EXPECT_FLOAT_EQ(maxDuration, 2 * c.median);
  }
}

TEST(WordTimestamps, LongWordsAreCutOnlyAtSentenceMarks) {
  const auto truncated = SegmentSeeker::truncateLongWordsAtSentenceBoundaries(
      {word(".", 0, 5), word(" a", 5, 9), word(".", 9, 12), word("?", 12, 13), word(" b", 13, 17),
       word(" c", 17, 20)},
      1.0f);
  const std::vector<std::pair<float, float>> expected = {{0, 5},   {8, 9},   {9, 10},
                                                         {12, 13}, {16, 17}, {17, 20}};
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_FLOAT_EQ(truncated[k].start, expected[k].first) << k;
    EXPECT_FLOAT_EQ(truncated[k].end, expected[k].second) << k;
  }
}

TEST(WordTimestamps, PunctuationJoinsItsWord) {
  const std::string_view prepend = larkspur::Constants::defaultPrependPunctuations;
  const std::string_view append = larkspur::Constants::defaultAppendPunctuations;
  const auto merged = larkspur::attachPunctuationToWords(
      {word(",", 0, 1), word(" (", 1, 2), word(" hello", 2, 3), word(".", 3, 4), word("\"", 4, 5),
       word(" world", 5, 6), word(" (", 6, 7)},
      prepend, append);
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[0].word, " ( hello.\"");
  EXPECT_EQ(merged[0].tokens.size(), 4u);
  EXPECT_FLOAT_EQ(merged[0].start, 2);
  EXPECT_FLOAT_EQ(merged[0].end, 3);
  EXPECT_EQ(merged[1].word, " world");
  EXPECT_EQ(merged[2].word, " (");
}

TEST(WordTimestamps, SegmentsGetTheirWordsAndBoundsFromTheWeights) {
  TranscriptionSegment segment;
  segment.seek = 160000;
  segment.start = 10.0f;
  segment.end = 12.0f;
  segment.tokens = {Tok::timestamp(0), Tok::kHello, Tok::kWorld, Tok::timestamp(100), Tok::kEnd};
  for (const auto token : segment.tokens) segment.tokenLogProbs.push_back({{token, -0.1f}});
  const auto weights = weightsHeardAt(8, 100, {{0, 10}, {10, 40}, {40, 90}, {90, 100}});
  larkspur::TranscriptionTimings timings;
  const Tok tokenizer;
  const auto timed = SegmentSeeker().addWordTimestamps(
      {segment}, *weights, tokenizer, 160000, 160000,
      larkspur::Constants::defaultPrependPunctuations,
      larkspur::Constants::defaultAppendPunctuations, 10.0f, {}, timings);
  ASSERT_EQ(timed.size(), 1u);
  ASSERT_TRUE(timed[0].words.has_value());
  const auto& words = *timed[0].words;
  ASSERT_EQ(words.size(), 2u);
  // Each token starts at the frame where the path enters its row: one frame before the weights
  // turn to it, by the tie rule above.
  EXPECT_EQ(words[0].word, " hello");
  EXPECT_FLOAT_EQ(words[0].start, 10.18f);
  EXPECT_FLOAT_EQ(words[0].end, 10.78f);
  EXPECT_EQ(words[1].word, " world");
  EXPECT_FLOAT_EQ(words[1].start, 10.78f);
  EXPECT_FLOAT_EQ(words[1].end, 11.78f);
  EXPECT_FLOAT_EQ(words[0].probability, 0.9f);
  EXPECT_FLOAT_EQ(timed[0].start, 10.18f);
  EXPECT_FLOAT_EQ(timed[0].end, 11.78f);
}

TEST(WordTimestamps, FewerThanTwoWordsLeaveTheSegmentsAsTheyWere) {
  TranscriptionSegment segment;
  segment.start = 1.0f;
  segment.end = 2.0f;
  segment.tokens = {Tok::kHello};
  segment.tokenLogProbs = {{{Tok::kHello, -0.1f}}};
  const auto weights = weightsHeardAt(4, 10, {{0, 10}});
  larkspur::TranscriptionTimings timings;
  const auto timed = SegmentSeeker().addWordTimestamps({segment}, *weights, Tok(), 0, 0, "", "",
                                                       0.0f, {}, timings);
  ASSERT_TRUE(timed[0].words.has_value());
  EXPECT_TRUE(timed[0].words->empty());
  EXPECT_FLOAT_EQ(timed[0].start, 1.0f);
  EXPECT_FLOAT_EQ(timed[0].end, 2.0f);
}

}  // namespace
}  // namespace word_timestamps_test
