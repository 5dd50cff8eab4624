#include "whisper/shell/transcription_utilities.h"

#include <gtest/gtest.h>

namespace transcription_utilities_test {
namespace {

using larkspur::TranscriptionResult;
using larkspur::TranscriptionSegment;
using larkspur::TranscriptionTimings;
using larkspur::WordTiming;
namespace utilities = larkspur::TranscriptionUtilities;

std::shared_ptr<TranscriptionResult> resultWith(std::string text, int segmentCount,
                                                double pipelineStart, double fullPipeline,
                                                std::string language = "de") {
  std::vector<TranscriptionSegment> segments(segmentCount);
  for (int j = 0; j < segmentCount; ++j) {
    segments[j].id = j;
    segments[j].text = text + std::to_string(j);
  }
  TranscriptionTimings timings;
  timings.pipelineStart = pipelineStart;
  timings.fullPipeline = fullPipeline;
  timings.decodingLoop = 1;
  timings.modelLoading = pipelineStart;
  timings.decoderSpecializationTime = 3;
  return std::make_shared<TranscriptionResult>(text, segments, language, timings, 1.5f);
}

WordTiming word(std::string text, float start = 0) {
  return WordTiming{
      .word = std::move(text), .tokens = {}, .start = start, .end = start + 1, .probability = 1};
}

TEST(MergeResults, SegmentsAreNumberedInOrderAcrossResults) {
  const auto merged =
      utilities::mergeResults({resultWith("a", 3, 10, 5), nullptr, resultWith("b", 2, 12, 5)});
  EXPECT_EQ(merged->text(), "a  b");
  std::vector<std::int64_t> ids;
  std::vector<std::string> texts;
  for (const auto& segment : merged->segments()) {
    ids.push_back(segment.id);
    texts.push_back(segment.text);
  }
  EXPECT_EQ(ids, (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(texts, (std::vector<std::string>{"a0", "a1", "a2", "b0", "b1"}));
  EXPECT_EQ(merged->language(), "de");
  EXPECT_EQ(merged->seekTime(), std::nullopt);
}

TEST(MergeResults, TimingsCountOverlappingRunsOnce) {
  struct Case {
    double secondStart;
    double expectedFullPipeline;
  };
  for (const Case c : {Case{12, 7}, Case{20, 10}}) {
    const auto timings =
        utilities::mergeResults({resultWith("a", 1, 10, 5), resultWith("b", 1, c.secondStart, 5)})
            ->timings();
    EXPECT_DOUBLE_EQ(timings.pipelineStart, 10);
    EXPECT_DOUBLE_EQ(timings.fullPipeline, c.expectedFullPipeline);
    EXPECT_DOUBLE_EQ(timings.decodingLoop, 2);
    EXPECT_DOUBLE_EQ(timings.modelLoading, c.secondStart);
    EXPECT_DOUBLE_EQ(timings.decoderSpecializationTime, 0);
  }
}

TEST(MergeResults, EmptyListsAndGivenWords) {
  const auto none = utilities::mergeResults({});
  EXPECT_EQ(none->text(), "");
  EXPECT_TRUE(none->segments().empty());
  EXPECT_EQ(none->language(), "en");
  EXPECT_EQ(none->timings().pipelineStart, 0);
  EXPECT_EQ(none->timings().inputAudioSeconds, 0);

  const std::vector<std::shared_ptr<TranscriptionResult>> results{resultWith("a", 1, 1, 1)};
  EXPECT_EQ(utilities::mergeResults(results, std::vector{word(" hello"), word(" there")})->text(),
            " hello there");
  EXPECT_EQ(utilities::mergeResults(results, std::vector<WordTiming>{})->text(), "");
}

TEST(ShiftSegmentTiming, MovesSeekTimesAndWords) {
  TranscriptionSegment segment;
  segment.seek = 100;
  segment.start = 1;
  segment.end = 2;
  segment.words = std::vector{word(" a", 1.5f)};
  const auto shifted = utilities::shiftSegmentTiming(segment, 2.0f);
  EXPECT_EQ(shifted.seek, 32100);
  EXPECT_FLOAT_EQ(shifted.start, 3);
  EXPECT_FLOAT_EQ(shifted.end, 4);
  EXPECT_FLOAT_EQ((*shifted.words)[0].start, 3.5f);
  EXPECT_FLOAT_EQ((*shifted.words)[0].end, 4.5f);
}

TEST(FormatSegmentLines, WithAndWithoutTimestamps) {
  TranscriptionSegment segment;
  segment.start = 1.5f;
  segment.end = 3.25f;
  segment.text = " hello";
  EXPECT_EQ(utilities::formatSegmentLines({segment}, true),
            std::vector<std::string>{"[1.50 --> 3.25]  hello"});
  EXPECT_EQ(utilities::formatSegmentLines({segment}, false), std::vector<std::string>{" hello"});
}

TEST(CommonWordPrefix, IgnoresCasePunctuationAndHyphens) {
  const std::vector first{word("Hello,"), word(" well-known"), word(" cats")};
  const std::vector second{word("hello"), word(" well known"), word(" dogs")};
  const auto common = utilities::commonWordPrefix(first, second);
  ASSERT_EQ(common.size(), 2u);
  EXPECT_EQ(common[1].word, " well known");
  const auto rest = utilities::wordsAfterCommonPrefix(first, second);
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].word, " dogs");
  EXPECT_TRUE(utilities::commonWordPrefix({}, second).empty());
  EXPECT_EQ(utilities::wordsAfterCommonPrefix({}, second).size(), 3u);
  // Canonically equivalent spellings are the same word.
  EXPECT_EQ(utilities::commonWordPrefix({word("caf\u00e9")}, {word("cafe\u0301")}).size(), 1u);
}

}  // namespace
}  // namespace transcription_utilities_test
