#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

#include "engine/asr/parakeet/chunk_processor.h"
#include "engine/asr/parakeet/testing/chunk_test_audio.h"
#include "engine/asr/parakeet/testing/chunk_test_tokens.h"
#include "platform/log/capture_sink.h"

namespace corvane::seam_gap_cases {
namespace {

using Tokens = std::vector<ChunkToken>;
using testing::at;
using testing::fillTone;
using testing::idsOf;
using testing::processorOver;

enum : int { a = 1, b, c, d, period, x };

const ChunkProcessor::Vocabulary& vocabulary() {
  static const ChunkProcessor::Vocabulary pieces{{a, "\u2581a"}, {b, "\u2581b"}, {c, "\u2581c"},
                                                 {d, "\u2581d"}, {period, "."},  {x, "x"}};
  return pieces;
}

std::vector<float> silence(std::int64_t samples) {
  return std::vector<float>(static_cast<std::size_t>(samples));
}

void loudFrames(std::vector<float>& samples, std::int64_t firstFrame, std::int64_t count) {
  fillTone(samples, firstFrame * 1280, (firstFrame + count) * 1280);
}

ChunkProcessor::DecodedTokens decoded(const Tokens& tokens) {
  ChunkProcessor::DecodedTokens lists;
  for (const ChunkToken& token : tokens) {
    lists.tokenIds.push_back(token.token);
    lists.timestamps.push_back(token.timestamp);
    lists.confidences.push_back(token.confidence);
    lists.durations.push_back(token.duration);
  }
  return lists;
}

// Records the windows asked for and answers with `reply`.
struct FakeWindowDecoder {
  struct Request {
    int globalFrameOffset = 0;
    int validSampleCount = 0;
    int frames = 0;
    bool isLastChunk = false;
    std::size_t bufferSize = 0;
  };

  ChunkProcessor::SeamWindowDecoder decoder() {
    return [this](const ChunkProcessor::SeamWindow& window) {
      requests.push_back({window.globalFrameOffset, window.validSampleCount, window.frames,
                          window.isLastChunk, window.samples.size()});
      return reply ? reply(window) : ChunkProcessor::DecodedTokens{};
    };
  }

  std::vector<int> offsets() const {
    std::vector<int> frames;
    for (const Request& request : requests) frames.push_back(request.globalFrameOffset);
    return frames;
  }

  std::vector<Request> requests;
  std::function<ChunkProcessor::DecodedTokens(const ChunkProcessor::SeamWindow&)> reply;
};

Tokens repair(const ChunkProcessor& processor, const Tokens& tokens, FakeWindowDecoder& fake,
              double minGapSeconds = 1.5, float threshold = 0.008f) {
  return processor.repairSeamGaps(tokens, fake.decoder(), 240000,
                                  ChunkProcessor::wordBoundaryTokenIds(vocabulary()), vocabulary(),
                                  minGapSeconds, threshold);
}

TEST(ChunkSpeechThresholdTest, ThresholdTable) {
  struct Case {
    const char* name;
    std::vector<float> frameLevels;
    float expected;
  };
  const Case cases[] = {
      {"all zero", {0, 0, 0}, 0.008f},
      {"no whole frame", {}, 0.008f},
      {"75th percentile of four", {0.003f, 0.001f, 0.004f, 0.002f}, 0.004f * 0.3f},
      {"capped for loud audio", {0.1f, 0.1f, 0.1f, 0.1f}, 0.008f},
      {"floor for very quiet audio", {0.0001f, 0.0001f}, 0.0005f},
      {"zero frames are skipped", {0, 0, 0, 0, 0, 0.01f}, 0.003f},
  };
  for (const Case& item : cases) {
    std::vector<float> samples;
    for (const float level : item.frameLevels) samples.insert(samples.end(), 1280, level);
    samples.insert(samples.end(), 1000, 1.0f);  // a partial frame is never measured
    EXPECT_NEAR(processorOver(samples).estimateSpeechThreshold(), item.expected, 1e-7) << item.name;
  }
}

TEST(ChunkSpeechThresholdTest, SpeechSecondsCountsLoudWholeFrames) {
  std::vector<float> samples = silence(20 * 1280);
  loudFrames(samples, 2, 7);
  const ChunkProcessor processor = processorOver(samples);
  EXPECT_NEAR(processor.speechSeconds(0, 20 * 1280, 0.008f), 0.56, 1e-9);
  EXPECT_NEAR(processor.speechSeconds(3 * 1280, 20 * 1280, 0.008f), 0.48, 1e-9);
  // A frame that does not fit before the end is not counted.
  EXPECT_NEAR(processor.speechSeconds(2 * 1280, 9 * 1280 - 1, 0.008f), 0.48, 1e-9);
}

TEST(ChunkSeamGapRepairTest, WhichGapsAreDecoded) {
  struct Case {
    const char* name;
    Tokens tokens;
    std::int64_t loudFrom;
    std::int64_t loudCount;
    double minGapSeconds;
    std::vector<int> expectedOffsets;
  };
  const Case cases[] = {
      {"17 frames is below the minimum", {at(a, 0), at(b, 18)}, 1, 17, 1.5, {}},
      {"18 frames is measured", {at(a, 0), at(b, 19)}, 1, 18, 1.5, {1, 0}},
      // 2.32 s is 29 whole frames, not the 28 that 2.32 / 0.08 truncates to.
      {"28 frames is below 2.32 s", {at(a, 0), at(b, 29)}, 1, 28, 2.32, {}},
      {"29 frames reaches 2.32 s", {at(a, 0), at(b, 30)}, 1, 29, 2.32, {1, 0}},
      {"a token of duration 0 still lasts a frame",
       {at(a, 10, 0), at(b, 60)},
       11,
       40,
       1.5,
       {11, 0}},
      {"the duration moves the gap start", {at(a, 10, 3), at(b, 60)}, 13, 40, 1.5, {13, 0}},
      {"6 loud frames are not speech enough", {at(a, 0), at(b, 60)}, 10, 6, 1.5, {}},
      {"7 loud frames are", {at(a, 0), at(b, 60)}, 10, 7, 1.5, {1, 0}},
  };
  for (const Case& item : cases) {
    std::vector<float> samples = silence(480000);
    loudFrames(samples, item.loudFrom, item.loudCount);
    FakeWindowDecoder fake;
    EXPECT_EQ(repair(processorOver(samples), item.tokens, fake, item.minGapSeconds), item.tokens)
        << item.name;
    EXPECT_EQ(fake.offsets(), item.expectedOffsets) << item.name;
  }
}

TEST(ChunkSeamGapRepairTest, WindowsAreFullModelInputsAndKnowWhenTheyReachTheEnd) {
  struct Case {
    std::int64_t total;
    int expectedOffset;
    int expectedValid;
    bool expectedLast;
  };
  // The window is moved back to end at the recording's end, on a frame boundary.
  const Case cases[] = {{480000, 188, 239360, true}, {480500, 188, 239360, false}};
  for (const Case& item : cases) {
    std::vector<float> samples = silence(item.total);
    loudFrames(samples, 301, 29);
    FakeWindowDecoder fake;
    fake.reply = [](const ChunkProcessor::SeamWindow&) { return decoded({at(c, 330)}); };
    const Tokens repaired = repair(processorOver(samples), {at(a, 300), at(b, 370)}, fake);
    ASSERT_EQ(fake.requests.size(), 1u) << item.total;
    EXPECT_EQ(fake.requests[0].globalFrameOffset, item.expectedOffset);
    EXPECT_EQ(fake.requests[0].validSampleCount, item.expectedValid);
    EXPECT_EQ(fake.requests[0].frames, 187);
    EXPECT_EQ(fake.requests[0].isLastChunk, item.expectedLast) << item.total;
    EXPECT_EQ(fake.requests[0].bufferSize, 240000u);
    EXPECT_EQ(repaired, (Tokens{at(a, 300), at(c, 330), at(b, 370)}));
  }
}

TEST(ChunkSeamGapRepairTest, FoundTokensAreTrimmedToNewWholeWords) {
  struct Case {
    const char* name;
    Tokens found;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"repeat of the word before the gap within 6 frames", {at(a, 6), at(c, 20)}, {a, c, b}},
      {"the same word 7 frames away stays", {at(a, 7), at(c, 20)}, {a, a, c, b}},
      {"repeat of the word after the gap", {at(c, 20), at(b, 94)}, {a, c, b}},
      {"the word after the gap 7 frames before it stays", {at(c, 20), at(b, 93)}, {a, c, b, b}},
      {"a continuation cannot start the found words", {at(x, 10), at(c, 20)}, {a, c, b}},
      {"nor can punctuation", {at(period, 10), at(c, 20)}, {a, c, b}},
      {"a token at frame e − 1 is outside the gap", {at(c, 20), at(d, 99)}, {a, c, b}},
      {"one at e − 2 is inside", {at(c, 20), at(d, 98)}, {a, c, d, b}},
      {"nothing at or before the gap start", {at(d, 1), at(c, 20)}, {a, c, b}},
  };
  std::vector<float> samples = silence(480000);
  loudFrames(samples, 10, 40);
  const ChunkProcessor processor = processorOver(samples);
  for (const Case& item : cases) {
    FakeWindowDecoder fake;
    fake.reply = [&](const ChunkProcessor::SeamWindow&) { return decoded(item.found); };
    EXPECT_EQ(idsOf(repair(processor, {at(a, 0), at(b, 100)}, fake)), item.expected) << item.name;
  }
}

TEST(ChunkSeamGapRepairTest, AnchorsSkipPunctuationAroundTheGap) {
  std::vector<float> samples = silence(480000);
  loudFrames(samples, 10, 40);
  FakeWindowDecoder fake;
  fake.reply = [](const ChunkProcessor::SeamWindow&) { return decoded({at(a, 8), at(c, 20)}); };
  // The gap follows "a ." : "a" at frame 3 is still the left anchor, so "a" at 8 repeats it.
  EXPECT_EQ(idsOf(repair(processorOver(samples), {at(a, 3), at(period, 4), at(b, 100)}, fake)),
            (std::vector<int>{a, period, c, b}));
}

TEST(ChunkSeamGapRepairTest, TheCentredWindowIsTriedOnlyWhenTheFirstFindsNothing) {
  std::vector<float> samples = silence(960000);
  loudFrames(samples, 300, 21);
  const ChunkProcessor processor = processorOver(samples);
  const Tokens tokens{at(a, 299), at(b, 400)};

  FakeWindowDecoder first;
  first.reply = [](const ChunkProcessor::SeamWindow&) { return decoded({at(c, 321)}); };
  EXPECT_EQ(idsOf(repair(processor, tokens, first)), (std::vector<int>{a, c, b}));
  EXPECT_EQ(first.offsets(), (std::vector<int>{300}));

  FakeWindowDecoder second;
  second.reply = [](const ChunkProcessor::SeamWindow& window) {
    return window.globalFrameOffset == 300 ? ChunkProcessor::DecodedTokens{}
                                           : decoded({at(c, 321)});
  };
  EXPECT_EQ(idsOf(repair(processor, tokens, second)), (std::vector<int>{a, c, b}));
  // Centred on the gap [300, 400): (384000 + 512000) / 2 − 119680 = 328320, frame 256.
  EXPECT_EQ(second.offsets(), (std::vector<int>{300, 256}));
}

TEST(ChunkSeamGapRepairTest, MisalignedDecodesYieldNothingAndTheRepairGoesOn) {
  std::vector<float> samples = silence(480000);
  loudFrames(samples, 10, 40);
  FakeWindowDecoder fake;
  fake.reply = [](const ChunkProcessor::SeamWindow&) {
    ChunkProcessor::DecodedTokens lists = decoded({at(c, 20), at(d, 30)});
    lists.timestamps.pop_back();
    return lists;
  };
  const Tokens tokens{at(a, 0), at(b, 100)};
  EXPECT_EQ(repair(processorOver(samples), tokens, fake), tokens);
  EXPECT_EQ(fake.requests.size(), 2u);

  // Durations alone out of step read as zeros.
  FakeWindowDecoder durations;
  durations.reply = [](const ChunkProcessor::SeamWindow&) {
    ChunkProcessor::DecodedTokens lists = decoded({at(c, 20, 3)});
    lists.durations.clear();
    return lists;
  };
  EXPECT_EQ(repair(processorOver(samples), tokens, durations),
            (Tokens{at(a, 0), at(c, 20, 0), at(b, 100)}));
}

TEST(ChunkSeamGapRepairTest, AtMostThirtyTwoGapsAreDecoded) {
  std::vector<float> samples(41 * 20 * 1280 + 1280);
  fillTone(samples, 0, static_cast<std::int64_t>(samples.size()));
  Tokens tokens;
  for (int k = 0; k <= 40; ++k) tokens.push_back(at(a + k % 2, 20 * k));
  FakeWindowDecoder fake;
  EXPECT_EQ(repair(processorOver(samples), tokens, fake), tokens);
  // 32 gaps, each with both windows; the first gaps in list order.
  ASSERT_EQ(fake.requests.size(), 64u);
  EXPECT_EQ(fake.requests[62].globalFrameOffset, 31 * 20 + 1);
}

TEST(ChunkSeamGapRepairTest, NewTokensOpenNewGapsForAtMostThreePasses) {
  std::vector<float> samples = silence(960000);
  loudFrames(samples, 0, 500);
  FakeWindowDecoder fake;
  // Each window finds one word 40 frames after its start: the gap it leaves is the next pass's.
  fake.reply = [](const ChunkProcessor::SeamWindow& window) {
    return decoded({at(c, window.globalFrameOffset + 40)});
  };
  EXPECT_EQ(repair(processorOver(samples), {at(a, 0), at(b, 300)}, fake),
            (Tokens{at(a, 0), at(c, 41), at(c, 82), at(c, 123), at(b, 300)}));
  EXPECT_EQ(fake.offsets(), (std::vector<int>{1, 42, 83}));
}

TEST(ChunkSeamGapRepairTest, APassThatFindsNothingEndsTheRepair) {
  std::vector<float> samples = silence(960000);
  loudFrames(samples, 0, 500);
  FakeWindowDecoder fake;
  fake.reply = [](const ChunkProcessor::SeamWindow& window) {
    return window.globalFrameOffset == 1 ? decoded({at(c, 41)}) : ChunkProcessor::DecodedTokens{};
  };
  EXPECT_EQ(idsOf(repair(processorOver(samples), {at(a, 0), at(b, 300)}, fake)),
            (std::vector<int>{a, c, b}));
  // Pass two tries the new gap after frame 41 with both windows; there is no pass three.
  EXPECT_EQ(fake.requests.size(), 3u);
}

TEST(ChunkSeamGapRepairTest, RecoveredTokensAreLogged) {
  std::vector<float> samples = silence(480000);
  loudFrames(samples, 155, 21);
  FakeWindowDecoder fake;
  fake.reply = [](const ChunkProcessor::SeamWindow&) {
    return decoded({at(c, 160), at(d, 161), at(c, 162)});
  };
  const platform::log::ScopedCaptureSink capture;
  repair(processorOver(samples), {at(a, 154), at(b, 176)}, fake);
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].category, "ChunkProcessor");
  EXPECT_EQ(records[0].message, "Seam-gap repair: recovered 3 tokens in 12.40s\u201314.08s gap");
}

TEST(ChunkSeamGapRepairTest, DecodeErrorsEndTheRepair) {
  std::vector<float> samples = silence(480000);
  loudFrames(samples, 10, 40);
  FakeWindowDecoder fake;
  fake.reply = [](const ChunkProcessor::SeamWindow&) -> ChunkProcessor::DecodedTokens {
    throw std::runtime_error("model failed");
  };
  EXPECT_THROW(repair(processorOver(samples), {at(a, 0), at(b, 100)}, fake), std::runtime_error);
}

}  // namespace
}  // namespace corvane::seam_gap_cases
