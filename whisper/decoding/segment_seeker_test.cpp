#include "whisper/decoding/segment_seeker.h"

#include <gtest/gtest.h>

#include "whisper/decoding/testing/test_whisper_tokenizer.h"

namespace segment_seeker_test {
namespace {

using larkspur::DecodingOptions;
using larkspur::DecodingResult;
using larkspur::SegmentSeeker;
using larkspur::TranscriptionSegment;
using Tok = larkspur::testing::TestWhisperTokenizer;
using Ids = std::vector<std::int64_t>;

constexpr std::int64_t T = Tok::kHello;
constexpr std::int64_t E = Tok::kEnd;
constexpr std::int64_t ts(std::int64_t steps) { return Tok::timestamp(steps); }

DecodingResult resultOf(Ids tokens) {
  DecodingResult result;
  result.tokens = tokens;
  for (const auto token : tokens) result.tokenLogProbs.push_back({{token, -0.5f}});
  result.avgLogProb = -0.5f;
  result.temperature = 0.2f;
  result.compressionRatio = 1.5f;
  return result;
}

struct Span {
  float start;
  float end;
  std::size_t tokens;
};

TEST(SegmentSeeker, SplitsAWindowAtItsTimestampPairs) {
  struct Case {
    const char* name;
    Ids tokens;
    std::int64_t seek;
    std::vector<Span> segments;
    std::int64_t newSeek;
  };
  const Case cases[] = {
      {"pairs with a single-timestamp ending",
       {ts(0), T, T, ts(150), ts(150), T, T, ts(300), E},
       0,
       {{0, 3, 4}, {3, 6, 4}},
       96000},
      {"offset by the seek",
       {ts(0), T, ts(50), ts(50), T, ts(100), E},
       160000,
       {{10, 11, 3}, {11, 12, 3}},
       160000 + 32000},
      {"pair before the end",
       {ts(0), T, ts(50), ts(50), T, ts(100), ts(100), E},
       0,
       {{0, 1, 3}, {1, 2, 3}},
       32000},
      {"text after the last pair",
       {ts(0), T, ts(50), ts(50), T, T, E},
       0,
       {{0, 1, 3}, {1, 1, 4}},
       480000},
      {"no pair", {ts(0), T, T, ts(75), E}, 0, {{0, 1.5f, 5}}, 480000},
      {"only the first timestamp", {ts(0), T, T, E}, 32000, {{2, 32, 4}}, 512000},
      {"no tokens", {}, 0, {{0, 30, 0}}, 480000},
  };
  const Tok tokenizer;
  for (const Case& c : cases) {
    const auto [newSeek, segments] = SegmentSeeker().findSeekPointAndSegments(
        resultOf(c.tokens), DecodingOptions{}, 7, c.seek, 480000, 16000, Tok::kTimeBegin, Tok::kEnd,
        tokenizer);
    EXPECT_EQ(newSeek, c.newSeek) << c.name;
    ASSERT_TRUE(segments.has_value()) << c.name;
    ASSERT_EQ(segments->size(), c.segments.size()) << c.name;
    for (std::size_t k = 0; k < c.segments.size(); ++k) {
      const TranscriptionSegment& segment = (*segments)[k];
      EXPECT_EQ(segment.id, 7 + static_cast<std::int64_t>(k)) << c.name;
      EXPECT_EQ(segment.seek, c.seek) << c.name;
      EXPECT_FLOAT_EQ(segment.start, c.segments[k].start) << c.name << " " << k;
      EXPECT_FLOAT_EQ(segment.end, c.segments[k].end) << c.name << " " << k;
      EXPECT_EQ(segment.tokens.size(), c.segments[k].tokens) << c.name << " " << k;
      EXPECT_EQ(segment.tokenLogProbs.size(), c.segments[k].tokens) << c.name;
      EXPECT_FLOAT_EQ(segment.temperature, 0.2f);
      EXPECT_FALSE(segment.words.has_value());
    }
  }
}

TEST(SegmentSeeker, TextKeepsSpecialTokensUnlessAskedNotTo) {
  const Tok tokenizer;
  DecodingOptions options;
  for (const bool skip : {false, true}) {
    options.skipSpecialTokens = skip;
    const auto [seek, segments] = SegmentSeeker().findSeekPointAndSegments(
        resultOf({ts(0), Tok::kHello, Tok::kWorld, ts(50), E}), options, 0, 0, 480000, 16000,
        Tok::kTimeBegin, Tok::kEnd, tokenizer);
    EXPECT_EQ(segments->front().text,
              skip ? " hello world" : "<|0.00|> hello world<|1.00|><|endoftext|>");
  }
}

TEST(SegmentSeeker, SkipsASilentWindowUnlessItsTextIsConfident) {
  struct Case {
    std::optional<float> noSpeechThreshold;
    std::optional<float> logProbThreshold;
    float avgLogProb;
    bool skipped;
  };
  const Case cases[] = {
      {0.6f, -1.0f, -1.5f, true},
      {0.6f, -1.0f, -0.5f, false},
      {0.6f, std::nullopt, -0.5f, true},
      {std::nullopt, -1.0f, -1.5f, false},
  };
  const Tok tokenizer;
  for (const Case& c : cases) {
    DecodingOptions options;
    options.noSpeechThreshold = c.noSpeechThreshold;
    options.logProbThreshold = c.logProbThreshold;
    DecodingResult result = resultOf({ts(0), T, ts(50), E});
    result.noSpeechProb = 0.9f;
    result.avgLogProb = c.avgLogProb;
    const auto [seek, segments] = SegmentSeeker().findSeekPointAndSegments(
        result, options, 0, 16000, 100000, 16000, Tok::kTimeBegin, Tok::kEnd, tokenizer);
    EXPECT_EQ(segments.has_value(), !c.skipped);
    if (c.skipped) {
      EXPECT_EQ(seek, 116000);
    }
  }
}

}  // namespace
}  // namespace segment_seeker_test
