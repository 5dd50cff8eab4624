#include "engine/tts/chatterbox/chatterbox_alignment_analyzer.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <vector>

namespace corvane {
namespace chatterbox_alignment_analyzer_test {
namespace {

constexpr int kTextStart = 2;
constexpr int kEos = 4;

// An attention row over `textStart + textCount` keys with all weight on one text position.
std::vector<float> peakAt(int textCount, int position, float weight = 1.0F) {
  std::vector<float> row(kTextStart + textCount, 0.0F);
  row[kTextStart + position] = weight;
  return row;
}

std::vector<float> stepWith(ChatterboxAlignmentAnalyzer& analyzer,
                            const std::vector<std::vector<float>>& rows,
                            std::optional<int> token = std::nullopt) {
  std::vector<float> logits(8, 1.0F);
  std::vector<std::span<const float>> views(rows.begin(), rows.end());
  analyzer.step(logits, views, token);
  return logits;
}

TEST(ChatterboxAlignmentAnalyzerTest, FollowsSmallMovesAndIgnoresJumps) {
  struct Case {
    int peak;
    int expected;
  };
  for (const Case& c : {Case{15, 5}, Case{1, 5}, Case{2, 2}, Case{11, 11}, Case{5, 5}}) {
    ChatterboxAlignmentAnalyzer analyzer(kTextStart, kTextStart + 20, kEos);
    analyzer.currFramePos = 100;
    analyzer.textPosition = 5;
    stepWith(analyzer, {peakAt(20, c.peak)});
    EXPECT_EQ(analyzer.textPosition, c.expected) << c.peak;
  }
}

TEST(ChatterboxAlignmentAnalyzerTest, OnlyPositionsUpToTheStepCarryWeight) {
  ChatterboxAlignmentAnalyzer analyzer(kTextStart, kTextStart + 6, kEos);
  const std::vector<float> flat(kTextStart + 6, 0.5F);
  stepWith(analyzer, {flat, flat}, 6561);
  ASSERT_EQ(analyzer.alignment.size(), 2u);
  EXPECT_EQ(analyzer.alignment[1], (std::vector<float>{0.5F, 0, 0, 0, 0, 0}));
  stepWith(analyzer, {flat}, 1);
  stepWith(analyzer, {flat}, 2);
  EXPECT_EQ(analyzer.alignment[3], (std::vector<float>{0.5F, 0.5F, 0.5F, 0, 0, 0}));
  // A row shorter than the text is padded with zeros.
  stepWith(analyzer, {std::vector<float>(kTextStart + 2, 0.25F)}, 3);
  EXPECT_EQ(analyzer.alignment[4], (std::vector<float>{0.25F, 0.25F, 0, 0, 0, 0}));
  EXPECT_EQ(analyzer.currFramePos, 4);
}

TEST(ChatterboxAlignmentAnalyzerTest, SuppressesTheStopBeforeTheTextEnd) {
  ChatterboxAlignmentAnalyzer analyzer(kTextStart, kTextStart + 20, kEos);
  analyzer.currFramePos = 100;
  analyzer.complete = true;
  analyzer.completedAt = 0;
  analyzer.textPosition = 10;
  EXPECT_EQ(stepWith(analyzer, {peakAt(20, 10, 0.1F)})[kEos], -32768.0F);
  EXPECT_EQ(stepWith(analyzer, {peakAt(20, 17, 0.1F)})[kEos], 1.0F);

  ChatterboxAlignmentAnalyzer shortText(kTextStart, kTextStart + 5, kEos);
  EXPECT_EQ(stepWith(shortText, {peakAt(5, 0)})[kEos], 1.0F);
}

TEST(ChatterboxAlignmentAnalyzerTest, ForcesTheStopOnRepeatedTokens) {
  ChatterboxAlignmentAnalyzer analyzer(kTextStart, kTextStart + 4, kEos);
  EXPECT_EQ(stepWith(analyzer, {peakAt(4, 0)}, 7)[0], 1.0F);
  EXPECT_EQ(stepWith(analyzer, {peakAt(4, 0)}, 7)[0], 1.0F);  // only two reported yet
  const std::vector<float> forced = stepWith(analyzer, {peakAt(4, 0)}, 7);
  std::vector<float> expected(8, -32768.0F);
  expected[kEos] = 32768.0F;
  EXPECT_EQ(forced, expected);
  for (int token = 0; token < 20; ++token) stepWith(analyzer, {peakAt(4, 0)}, token);
  EXPECT_EQ(analyzer.generatedTokens, (std::vector<int>{12, 13, 14, 15, 16, 17, 18, 19}));
}

TEST(ChatterboxAlignmentAnalyzerTest, ForcesTheStopWhenSpeechLingersOrFallsBack) {
  // Long tail: after completion the last text positions keep collecting weight.
  ChatterboxAlignmentAnalyzer lingering(kTextStart, kTextStart + 8, kEos);
  lingering.currFramePos = 100;
  lingering.textPosition = 5;
  std::vector<float> logits = stepWith(lingering, {peakAt(8, 7)});
  EXPECT_TRUE(lingering.complete);
  EXPECT_EQ(lingering.completedAt, 1u);
  EXPECT_EQ(logits[0], 1.0F);  // the completing step has no tail yet
  for (int step = 0; step < 4; ++step) logits = stepWith(lingering, {peakAt(8, 7, 1.2F)});
  EXPECT_EQ(logits[0], 1.0F);  // 4.8 so far
  logits = stepWith(lingering, {peakAt(8, 7, 1.2F)});
  EXPECT_EQ(logits[kEos], 32768.0F);

  // Alignment repetition: the attention goes back to early text after completion; the big
  // jump back leaves textPosition, and completedAt, where they were.
  ChatterboxAlignmentAnalyzer fallingBack(kTextStart, kTextStart + 8, kEos);
  fallingBack.currFramePos = 100;
  fallingBack.textPosition = 5;
  stepWith(fallingBack, {peakAt(8, 6)});
  for (int step = 0; step < 5; ++step) logits = stepWith(fallingBack, {peakAt(8, 0, 1.0F)});
  // Five tail rows of weight 1 on early text: the stop is suppressed, not yet forced.
  EXPECT_EQ(logits[0], 1.0F);
  EXPECT_EQ(logits[kEos], -32768.0F);
  logits = stepWith(fallingBack, {peakAt(8, 1, 1.0F)});
  EXPECT_EQ(logits[kEos], 32768.0F);
  EXPECT_EQ(fallingBack.textPosition, 6);
  EXPECT_EQ(fallingBack.completedAt, 1u);
}

TEST(ChatterboxAlignmentAnalyzerTest, NotesTheStartOnceTheAttentionSettlesEarly) {
  ChatterboxAlignmentAnalyzer analyzer(kTextStart, kTextStart + 10, kEos);
  stepWith(analyzer, {peakAt(10, 0, 0.4F)});
  EXPECT_FALSE(analyzer.started);
  stepWith(analyzer, {peakAt(10, 1, 0.6F)});
  EXPECT_TRUE(analyzer.started);
}

}  // namespace
}  // namespace chatterbox_alignment_analyzer_test
}  // namespace corvane
