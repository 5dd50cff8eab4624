#include <gtest/gtest.h>

#include "engine/asr/parakeet/asr_manager.h"
#include "engine/asr/parakeet/testing/recognizer_fixture.h"
#include "engine/asr/parakeet/testing/scripted_parakeet_models.h"

namespace corvane {
namespace {

using testing::ScriptedParakeetModels;

// Tokens at the given window frames, in `samples` samples.
std::vector<float> windowWith(int samples, const std::vector<std::pair<int, int>>& frameTokens) {
  std::vector<float> audio(static_cast<std::size_t>(samples), 0.0f);
  for (const auto& [frame, token] : frameTokens) {
    ScriptedParakeetModels::writeToken(audio, frame, token, 1, 0.9f);
  }
  audio.resize(static_cast<std::size_t>(samples), 0.0f);
  return audio;
}

class AsrManagerSlidingWindowTest : public ::testing::Test {
 protected:
  AsrManager::SlidingWindowResult slide(const std::vector<float>& audio,
                                        const std::vector<int>& previousTokens,
                                        std::optional<std::vector<int>> previousFrames,
                                        int globalFrameOffset) {
    std::optional<std::span<const int>> frames;
    if (previousFrames) frames = std::span<const int>(*previousFrames);
    return manager_.transcribeSlidingWindow(audio, state_, previousTokens, frames,
                                            globalFrameOffset, false);
  }

  ScriptedParakeetModels scripted_{AsrModelVersion::v2};
  AsrManager manager_{ASRConfig{}, scripted_.models()};
  TdtDecoderState state_{2};
};

TEST_F(AsrManagerSlidingWindowTest, FirstWindowIsPaddedToWholeFramesAndKeepsTheState) {
  const auto hidden = state_.hiddenState;
  const auto result = slide(windowWith(16000, {{1, 20}, {3, 21}}), {}, std::nullopt, 0);
  EXPECT_EQ(scripted_.audioLengths(), std::vector<int>{16640});
  EXPECT_EQ(result.tokens, (std::vector<int>{20, 21}));
  EXPECT_EQ(result.timestamps, (std::vector<int>{1, 3}));
  EXPECT_EQ(result.confidences.size(), 2u);
  EXPECT_EQ(result.encoderSequenceLength, 13);
  EXPECT_EQ(result.droppedPreviousTokenCount, 0);
  EXPECT_EQ(state_.hiddenState, hidden);
  EXPECT_EQ(state_.lastToken, 21);
}

TEST_F(AsrManagerSlidingWindowTest, LaterWindowWithoutFramesKeepsItsLengthAndDropsTheOverlap) {
  const auto hidden = state_.hiddenState;
  const auto result =
      slide(windowWith(20000, {{1, 20}, {3, 21}, {5, 22}}), {50, 20, 21}, std::nullopt, 100);
  EXPECT_EQ(scripted_.audioLengths(), std::vector<int>{20000});
  EXPECT_EQ(result.tokens, std::vector<int>{22});
  EXPECT_EQ(result.timestamps, std::vector<int>{5});
  EXPECT_EQ(state_.hiddenState, hidden) << "no context: the stream's state carries over";
}

TEST_F(AsrManagerSlidingWindowTest, AnchorAtThePreviousWordStartRestartsFromAFreshState) {
  const auto hidden = state_.hiddenState;
  // ▁w10 ▁w11 ▁w12 ▁w13 s: the last word starts at index 3, heard at global frame 420.
  const auto result = slide(windowWith(240000, {{5, 30}, {20, 31}}), {10, 11, 12, 13, 5},
                            std::vector<int>{380, 390, 400, 420, 421}, 400);
  // Decoding restarts 5 frames before the anchor: window frame 15. Token 30 at frame 5 was
  // heard only to warm the network up.
  EXPECT_EQ(result.tokens, std::vector<int>{31});
  EXPECT_EQ(result.timestamps, std::vector<int>{20});
  EXPECT_EQ(result.droppedPreviousTokenCount, 0);
  EXPECT_NE(state_.hiddenState, hidden);
}

TEST_F(AsrManagerSlidingWindowTest, AnchorNearTheWindowStartSkipsNothing) {
  // No word start after index 0: anchored at the last token, frame 402.
  const auto result =
      slide(windowWith(240000, {{1, 30}, {9, 31}}), {10, 5}, std::vector<int>{390, 402}, 400);
  EXPECT_EQ(result.tokens, (std::vector<int>{30, 31}));
}

TEST_F(AsrManagerSlidingWindowTest, FramesShorterThanTokensAnchorAtTheLastFrame) {
  const auto hidden = state_.hiddenState;
  const auto result = slide(windowWith(240000, {{1, 11}, {3, 12}, {5, 40}}), {10, 11, 12},
                            std::vector<int>{400, 405}, 400);
  // Unmatched frame counts compare by id alone.
  EXPECT_EQ(result.tokens, std::vector<int>{40});
  EXPECT_NE(state_.hiddenState, hidden);
}

TEST_F(AsrManagerSlidingWindowTest, FramesWithoutTokensAreNoContext) {
  const auto hidden = state_.hiddenState;
  const auto result = slide(windowWith(16000, {{1, 20}}), {}, std::vector<int>{400, 405}, 400);
  EXPECT_EQ(scripted_.audioLengths(), std::vector<int>{16640});
  EXPECT_EQ(result.tokens, std::vector<int>{20});
  EXPECT_EQ(state_.hiddenState, hidden);
}

TEST_F(AsrManagerSlidingWindowTest, SilentWindowGivesNothingToKeepOrWithdraw) {
  const auto result = slide(std::vector<float>(240000), {10, 11}, std::vector<int>{1, 2}, 0);
  EXPECT_TRUE(result.tokens.empty());
  EXPECT_TRUE(result.timestamps.empty());
  EXPECT_TRUE(result.confidences.empty());
  EXPECT_EQ(result.droppedPreviousTokenCount, 0);
}

TEST_F(AsrManagerSlidingWindowTest, OnlyPunctuationIsDroppedAsASingleRepeatedToken) {
  EXPECT_EQ(slide(windowWith(20000, {{1, 1}, {3, 40}}), {10, 1}, std::nullopt, 0).tokens,
            std::vector<int>{40});
  state_ = TdtDecoderState(2);
  EXPECT_EQ(slide(windowWith(20000, {{1, 20}, {3, 40}}), {10, 20}, std::nullopt, 0).tokens,
            (std::vector<int>{20, 40}));
}

TEST_F(AsrManagerSlidingWindowTest, WordSeamWithdrawsACutWordAndLogsIt) {
  // Previous text "w10 w11" where w11 (frame 110) was cut; the new window hears w12 at frame 111
  // and more words up to frame 200.
  const testing::DebugLogCapture log;
  WindowSeam::Window window;
  window.tokens = {12, 13, 14};
  window.frames = {11, 50, 100};
  window.confidences = {0.9f, 0.9f, 0.9f};
  window.globalFrameOffset = 100;
  ParakeetVocabulary vocabulary = ScriptedParakeetModels::defaultVocabulary();
  vocabulary[10] = "\u2581hello";
  vocabulary[11] = "\u2581wor";
  vocabulary[12] = "\u2581world";
  const AsrModels base = scripted_.models();
  const AsrManager manager(
      ASRConfig{}, AsrModels(base.encoder(), base.preprocessor(), base.decoder(), base.joint(),
                             nullptr, base.configuration(), vocabulary, AsrModelVersion::v2));
  const std::vector<int> previous{10, 11};
  const std::vector<int> frames{100, 110};
  const auto result = manager.dedupeWindowSeam(window, previous, std::span<const int>(frames),
                                               {WindowSeam::ContextKind::wordStart, 1});
  EXPECT_EQ(result.droppedPreviousTokenCount, 1);
  EXPECT_EQ(result.tokens, (std::vector<int>{12, 13, 14}));
  EXPECT_EQ(log.messages("ASR"),
            std::vector<std::string>{
                "Window seam: dropped 1 trailing previous token(s), 0 leading current token(s)"});
}

}  // namespace
}  // namespace corvane
