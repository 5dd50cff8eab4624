#include "app/transcription/live_voice_gating.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/transcription/testing/fake_live_recognizer.h"
#include "app/transcription/testing/fake_speech_detector.h"
#include "app/transcription/testing/task_outcome.h"
#include "platform/audio/audio_format.h"
#include "platform/audio/pcm_buffer.h"
#include "platform/log/capture_sink.h"

namespace sayl {
namespace {

using testing::FakeLiveRecognizer;
using testing::FakeSpeechDetector;
using testing::finishTask;

constexpr int kStep = 4096;

// A 16 kHz mono chunk of `frames` samples, all `value`.
LivePCMChunk chunkOf(float value, std::uint32_t frames = kStep) {
  auto buffer = platform::audio::PcmBuffer::make(platform::audio::makeFormat(16000, 1), frames);
  std::fill_n(buffer->channelData(0), frames, value);
  buffer->setFrameLength(frames);
  return LivePCMChunk{buffer};
}

std::vector<float> firstSamples(const FakeLiveRecognizer& engine) {
  std::vector<float> samples;
  for (const auto& append : engine.appends()) samples.push_back(append.firstSample);
  return samples;
}

std::vector<std::string> messages(const platform::log::ScopedCaptureSink& sink) {
  std::vector<std::string> lines;
  for (const auto& record : sink.records()) lines.push_back(record.message);
  return lines;
}

class LiveVoiceGatingTest : public ::testing::Test {
 protected:
  LiveVoiceGatingTest() {
    gating_.resetLiveGating(true);
    gating_.beginLiveTracking(1.12);
  }

  void gate(const LivePCMChunk& chunk) {
    auto outcome = finishTask(gating_.gateLiveChunk(chunk, detector_, engine_));
    ASSERT_TRUE(outcome.isSet());
    outcome.get();
  }
  void feed(const LivePCMChunk& chunk, bool withDetector = true) {
    auto outcome = finishTask(gating_.feedLiveChunk(
        withDetector ? detector_ : std::shared_ptr<FakeSpeechDetector>(), engine_, chunk));
    ASSERT_TRUE(outcome.isSet());
    outcome.get();
  }

  bool sessionActive_ = true;
  int sessionID_ = 1;
  LiveVoiceGating gating_{{[this] { return sessionActive_; }, [this] { return sessionID_; }}};
  std::shared_ptr<FakeSpeechDetector> detector_ = std::make_shared<FakeSpeechDetector>();
  std::shared_ptr<FakeLiveRecognizer> engine_ = std::make_shared<FakeLiveRecognizer>();
};

struct GateCase {
  std::string name;
  std::vector<float> steps;  // one 4096-sample chunk per step, filled with its probability
  std::optional<SecondsRange> strictWindow;
  // The chunk (counting from 1) after which speech is heard; 0 for never.
  std::size_t heardAfter;
  int activeChunks;

  friend void PrintTo(const GateCase& test, std::ostream* out) { *out << test.name; }
};

class LiveGateCaseTest : public LiveVoiceGatingTest,
                         public ::testing::WithParamInterface<GateCase> {};

TEST_P(LiveGateCaseTest, HoldsChunksUntilSpeechIsHeardThenFeedsThemInOrder) {
  const auto& param = GetParam();
  gating_.setLiveStrictWindow(param.strictWindow);
  for (std::size_t i = 0; i < param.steps.size(); ++i) {
    gate(chunkOf(param.steps[i]));
    const bool heard = param.heardAfter != 0 && i + 1 >= param.heardAfter;
    EXPECT_EQ(gating_.liveSpeechDetected(), heard) << "after chunk " << i + 1;
    if (heard) break;
    EXPECT_TRUE(engine_->appends().empty()) << "after chunk " << i + 1;
  }
  EXPECT_EQ(gating_.liveActiveChunks(), param.activeChunks);
  EXPECT_TRUE(gating_.liveVadEnabled());
  if (param.heardAfter == 0) {
    EXPECT_EQ(gating_.livePendingChunks().size(), param.steps.size());
    return;
  }
  const std::vector<float> held(param.steps.begin(), param.steps.begin() + param.heardAfter);
  EXPECT_EQ(firstSamples(*engine_), held);
  EXPECT_TRUE(gating_.livePendingChunks().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, LiveGateCaseTest,
    ::testing::Values(
        GateCase{"TwoLowSpeechSteps", {0.2f, 0.3f}, std::nullopt, 2, 2},
        GateCase{"OneCertainStep", {0.85f}, std::nullopt, 1, 1},
        GateCase{"StepsBelowTheThresholdNeverCount", {0.14f, 0.14f, 0.14f}, std::nullopt, 0, 0},
        GateCase{"OneModestStepIsNotEnough", {0.5f, 0.1f, 0.1f}, std::nullopt, 0, 1},
        GateCase{"SpeechStepsNeedNotBeConsecutive", {0.5f, 0.1f, 0.1f, 0.3f}, std::nullopt, 4, 2},
        // Steps 1 to 3 (0.256 s to 1.024 s) overlap 0.3-0.8 s and need 0.5.
        GateCase{"WindowStepsNeedTheStrictProbability",
                 {0.1f, 0.4f, 0.4f, 0.4f, 0.4f},
                 SecondsRange{0.3, 0.8},
                 0,
                 1},
        GateCase{"WindowStepsCountAtTheStrictProbability",
                 {0.1f, 0.5f, 0.4f, 0.5f},
                 SecondsRange{0.3, 0.8},
                 4,
                 2}),
    [](const auto& info) { return info.param.name; });

TEST_F(LiveVoiceGatingTest, SmallChunksWaitUntilAWholeStepHasGathered) {
  for (int i = 0; i < 4; ++i) gate(chunkOf(0.1f, 1000));
  EXPECT_TRUE(detector_->steps().empty());
  EXPECT_EQ(gating_.liveVadSampleCount(), 4000u);

  gate(chunkOf(0.1f, 1000));
  EXPECT_EQ(detector_->steps().size(), 1u);
  EXPECT_EQ(gating_.liveVadChunkIndex(), 1);
  EXPECT_EQ(gating_.liveVadSampleCount(), 904u);
  EXPECT_EQ(gating_.livePendingChunks().size(), 5u);
}

TEST_F(LiveVoiceGatingTest, TheGateCarriesItsOwnDetectorStateFromStepToStep) {
  gate(chunkOf(0.1f, 2 * kStep));
  ASSERT_EQ(detector_->steps().size(), 2u);
  EXPECT_EQ(detector_->steps()[0].processedBefore, 0);
  EXPECT_EQ(detector_->steps()[1].processedBefore, kStep);
  EXPECT_EQ(gating_.liveVadState().processedSamples, 2 * kStep);
}

TEST_F(LiveVoiceGatingTest, AChunkWithoutSamplesSwitchesGatingOffAndFeedsEverything) {
  gate(chunkOf(0.1f));
  gate(LivePCMChunk{});

  EXPECT_FALSE(gating_.liveVadEnabled());
  ASSERT_EQ(engine_->appends().size(), 2u);
  EXPECT_EQ(engine_->appends()[0].frames, static_cast<std::uint32_t>(kStep));
  EXPECT_EQ(engine_->appends()[1].frames, 0u);
  // Only the held chunk went through the gap watch after reaching the recognizer.
  EXPECT_EQ(detector_->steps().size(), 2u);
}

TEST_F(LiveVoiceGatingTest, ADetectorFailureSwitchesGatingOffAndFeedsTheHeldChunks) {
  gate(chunkOf(0.1f));
  gate(chunkOf(-1.0f));  // the detector fails on this step

  EXPECT_FALSE(gating_.liveVadEnabled());
  EXPECT_FALSE(gating_.liveSpeechDetected());
  EXPECT_EQ(firstSamples(*engine_), (std::vector<float>{0.1f, -1.0f}));
  EXPECT_TRUE(gating_.livePendingChunks().empty());
}

TEST_F(LiveVoiceGatingTest, WithoutADetectorTheGateStepsAside) {
  auto outcome = finishTask(gating_.gateLiveChunk(chunkOf(0.1f), nullptr, engine_));

  ASSERT_TRUE(outcome.isSet());
  outcome.get();
  EXPECT_FALSE(gating_.liveVadEnabled());
  EXPECT_EQ(engine_->appends().size(), 1u);
}

TEST_F(LiveVoiceGatingTest, AFailedFlushAfterADetectorFailureFailsTheFeed) {
  engine_->failOn = [](int) { return true; };
  gate(chunkOf(0.1f));

  auto outcome = finishTask(gating_.gateLiveChunk(chunkOf(-1.0f), detector_, engine_));

  ASSERT_TRUE(outcome.isSet());
  EXPECT_THROW(outcome.get(), std::runtime_error);
  EXPECT_FALSE(gating_.liveVadEnabled());
}

TEST_F(LiveVoiceGatingTest, AFailedFlushAfterSpeechWasHeardFailsTheFeed) {
  // The second held chunk fails; the third would be lost without a word if the feed went on.
  engine_->failOn = [](int index) { return index == 1; };
  gate(chunkOf(0.2f));
  gate(chunkOf(0.1f));

  auto outcome = finishTask(gating_.gateLiveChunk(chunkOf(0.3f), detector_, engine_));

  ASSERT_TRUE(outcome.isSet());
  EXPECT_THROW(outcome.get(), std::runtime_error);
  EXPECT_TRUE(gating_.liveSpeechDetected());
  EXPECT_FALSE(gating_.liveVadEnabled());
  EXPECT_EQ(firstSamples(*engine_), (std::vector<float>{0.2f, 0.1f}));
  EXPECT_TRUE(gating_.livePendingChunks().empty());
}

TEST_F(LiveVoiceGatingTest, TheFlushStopsWhenItsSessionEndsOrIsReplaced) {
  struct Case {
    const char* name;
    bool endsSession;
  };
  for (const Case& test : {Case{"cancelled", true}, Case{"superseded", false}}) {
    SCOPED_TRACE(test.name);
    sessionActive_ = true;
    engine_ = std::make_shared<FakeLiveRecognizer>();
    gating_.resetLiveGating(true);
    engine_->textOn = [this, &test](int, const platform::audio::PcmBuffer&) {
      if (test.endsSession)
        sessionActive_ = false;
      else
        ++sessionID_;
      return false;
    };
    gate(chunkOf(0.1f));
    gate(chunkOf(0.1f));
    gate(chunkOf(0.9f));

    EXPECT_EQ(engine_->appends().size(), 1u);
  }
}

TEST_F(LiveVoiceGatingTest, ResettingTheGateDropsHeldChunksAndStartsOver) {
  gating_.setLiveStrictWindow(SecondsRange{0.0, 1.0});
  gate(chunkOf(0.5f));
  gate(chunkOf(0.1f, 1000));

  gating_.resetLiveGating(false);

  EXPECT_FALSE(gating_.liveVadEnabled());
  EXPECT_TRUE(gating_.livePendingChunks().empty());
  EXPECT_EQ(gating_.liveVadSampleCount(), 0u);
  EXPECT_EQ(gating_.liveVadChunkIndex(), 0);
  EXPECT_EQ(gating_.liveActiveChunks(), 0);
  EXPECT_EQ(gating_.liveStrictWindow(), std::nullopt);
  EXPECT_EQ(gating_.liveVadState(), corvane::VadStreamState::initial());
  EXPECT_TRUE(engine_->appends().empty());
}

TEST_F(LiveVoiceGatingTest, TwelveSpeechStepsWithoutTextMakeOneGap) {
  platform::log::ScopedCaptureSink sink;
  for (int i = 0; i < 11; ++i) feed(chunkOf(0.6f));
  EXPECT_FALSE(gating_.liveGapLogged());
  feed(chunkOf(0.6f));
  EXPECT_TRUE(gating_.liveGapLogged());
  feed(chunkOf(0.0f));  // silence: the line is not written again

  engine_->textOn = [](int, const platform::audio::PcmBuffer&) { return true; };
  feed(chunkOf(0.6f));

  const double speech = 12 * 0.256;
  ASSERT_EQ(gating_.liveGaps().size(), 1u);
  EXPECT_DOUBLE_EQ(gating_.liveGaps()[0].start, 0.0);
  EXPECT_DOUBLE_EQ(gating_.liveGaps()[0].end, 14 * 0.256);
  EXPECT_NEAR(gating_.liveGaps()[0].speechSeconds, speech, 1e-9);
  EXPECT_DOUBLE_EQ(gating_.liveLastTextAt(), 14 * 0.256);
  // The chunk in which the text arrived counts towards the next gap.
  EXPECT_NEAR(gating_.liveSpeechSinceText(), 0.256, 1e-9);
  EXPECT_FALSE(gating_.liveGapLogged());
  EXPECT_EQ(messages(sink),
            (std::vector<std::string>{
                "Live gap: 3.1s of speech since the last text at 0.0s (now 3.1s)",
                "Live gap closed: 0.0\u20133.6 s (3.1 s of speech produced no text)"}));
}

TEST_F(LiveVoiceGatingTest, SpeechShorterThanTheThresholdLeavesNoGap) {
  for (int i = 0; i < 11; ++i) feed(chunkOf(0.6f));
  gating_.closeLiveGap();

  EXPECT_TRUE(gating_.liveGaps().empty());
  EXPECT_EQ(gating_.liveSpeechSinceText(), 0.0);
}

TEST_F(LiveVoiceGatingTest, TheGapWatchCountsOnlyStepsAtTheStrictProbability) {
  feed(chunkOf(0.4f, 2 * kStep));
  EXPECT_EQ(gating_.liveSpeechSinceText(), 0.0);
  feed(chunkOf(0.5f));
  EXPECT_NEAR(gating_.liveSpeechSinceText(), 0.256, 1e-9);
}

TEST_F(LiveVoiceGatingTest, AFailedGapWatchStepIsSkippedAndTheFeedSucceeds) {
  feed(chunkOf(-1.0f));
  feed(chunkOf(0.6f, 1000));  // not a whole step yet

  EXPECT_EQ(gating_.liveSpeechSinceText(), 0.0);
  EXPECT_EQ(engine_->appends().size(), 2u);
  ASSERT_EQ(detector_->steps().size(), 1u);
  EXPECT_DOUBLE_EQ(gating_.liveFedSeconds(), (kStep + 1000) / 16000.0);
}

TEST_F(LiveVoiceGatingTest, NoDetectorMeansNoGapWatch) {
  for (int i = 0; i < 13; ++i) feed(chunkOf(0.9f), /*withDetector=*/false);
  EXPECT_TRUE(detector_->steps().empty());
  EXPECT_EQ(gating_.liveSpeechSinceText(), 0.0);
}

TEST_F(LiveVoiceGatingTest, TheGapThresholdFollowsTheEngineChunk) {
  struct Case {
    double chunkSeconds;
    double threshold;
  };
  for (const Case& test : {Case{1.12, 3.0}, Case{0.56, 3.0}, Case{2.24, 4.48}, Case{0.0, 3.0}}) {
    gating_.beginLiveTracking(test.chunkSeconds);
    EXPECT_DOUBLE_EQ(gating_.liveGapThreshold(), test.threshold) << test.chunkSeconds;
  }

  // A multilingual session logs only once 18 steps (4.608 s) have gathered.
  gating_.beginLiveTracking(2.24);
  for (int i = 0; i < 17; ++i) feed(chunkOf(0.6f));
  EXPECT_FALSE(gating_.liveGapLogged());
  feed(chunkOf(0.6f));
  EXPECT_TRUE(gating_.liveGapLogged());
}

TEST_F(LiveVoiceGatingTest, ClearingTheSpeechCountAtCloseRecordsNoGap) {
  for (int i = 0; i < 13; ++i) feed(chunkOf(0.6f));
  gating_.clearSpeechSinceText();
  gating_.closeLiveGap();
  EXPECT_TRUE(gating_.liveGaps().empty());

  for (int i = 0; i < 13; ++i) feed(chunkOf(0.6f));
  gating_.closeLiveGap();
  ASSERT_EQ(gating_.liveGaps().size(), 1u);
  EXPECT_DOUBLE_EQ(gating_.liveGaps()[0].end, gating_.liveFedSeconds());
}

TEST_F(LiveVoiceGatingTest, BeginningTrackingClearsTheSession) {
  engine_->unified = true;
  for (int i = 0; i < 13; ++i) feed(chunkOf(0.6f));
  gating_.closeLiveGap();
  ASSERT_FALSE(gating_.liveGaps().empty());

  gating_.beginLiveTracking(0.56);

  EXPECT_EQ(gating_.liveFedSeconds(), 0.0);
  EXPECT_EQ(gating_.liveLastTextAt(), 0.0);
  EXPECT_TRUE(gating_.liveGaps().empty());
  EXPECT_TRUE(gating_.livePauseRestart().tail.empty());
  EXPECT_EQ(gating_.livePauseRestart().textlessFrames, 0);
  EXPECT_EQ(gating_.livePauseRestart().restarts, 0);
}

TEST(LiveGapTextTest, FormatsSecondsWithOneDecimal) {
  EXPECT_EQ(formatLiveGap(LiveGap{1.25, 4.96, 3.072}),
            "1.2\u20135.0 s (3.1 s of speech produced no text)");
}

// Pause restarts of a unified recognizer, fed 0.56 s chunks.
class LivePauseRestartTest : public LiveVoiceGatingTest {
 protected:
  static constexpr std::uint32_t kChunk = 8960;

  LivePauseRestartTest() {
    engine_->unified = true;
    gating_.beginLiveTracking(0.56);
  }

  // Feeds chunk number `index` (its samples are index / 100, so appends can be told apart).
  void feedChunk(int index) { feed(chunkOf(static_cast<float>(index) / 100, kChunk), false); }
};

TEST_F(LivePauseRestartTest, ALongPauseRestartsTheRecognizerWithTheLastSecondAndAHalf) {
  for (int i = 1; i <= 8; ++i) feedChunk(i);  // 4.48 s without text
  EXPECT_EQ(engine_->resets(), 0);

  feedChunk(9);  // 5.04 s

  EXPECT_EQ(engine_->commits(), 1);
  EXPECT_EQ(engine_->resets(), 1);
  ASSERT_EQ(engine_->appends().size(), 10u);
  EXPECT_EQ(engine_->appends().back().frames, 24000u);
  EXPECT_FLOAT_EQ(engine_->appends().back().firstSample, 0.07f);
  EXPECT_EQ(gating_.livePauseRestart().restarts, 1);
  EXPECT_TRUE(gating_.livePauseRestart().restartedInPause);
  // The replayed tail is not fed audio.
  EXPECT_NEAR(gating_.liveFedSeconds(), 9 * 0.56, 1e-9);

  // Still no text: the next restart comes 2.5 s later.
  for (int i = 10; i <= 13; ++i) feedChunk(i);
  EXPECT_EQ(engine_->resets(), 1);
  feedChunk(14);
  EXPECT_EQ(engine_->resets(), 2);
  EXPECT_EQ(gating_.livePauseRestart().restarts, 2);
}

TEST_F(LivePauseRestartTest, AReplayThatGivesTextEndsThePauseAndClosesTheGap) {
  engine_->textOn = [](int index, const platform::audio::PcmBuffer&) { return index == 9; };
  for (int i = 1; i <= 9; ++i) feedChunk(i);

  EXPECT_FALSE(gating_.livePauseRestart().restartedInPause);
  EXPECT_EQ(gating_.livePauseRestart().restarts, 1);
  EXPECT_NEAR(gating_.liveLastTextAt(), 9 * 0.56, 1e-9);
}

TEST_F(LivePauseRestartTest, AFailedResetStillReplaysTheTail) {
  engine_->failReset = true;
  for (int i = 1; i <= 9; ++i) feedChunk(i);

  EXPECT_EQ(engine_->appends().size(), 10u);
  EXPECT_EQ(gating_.livePauseRestart().restarts, 1);
}

TEST_F(LivePauseRestartTest, AFailedReplayFailsTheFeedAndKeepsTheRestart) {
  engine_->failOn = [](int index) { return index == 9; };
  for (int i = 1; i <= 8; ++i) feedChunk(i);

  auto outcome = finishTask(gating_.feedLiveChunk(nullptr, engine_, chunkOf(0.09f, kChunk)));

  ASSERT_TRUE(outcome.isSet());
  EXPECT_THROW(outcome.get(), std::runtime_error);
  EXPECT_EQ(gating_.livePauseRestart().restarts, 1);
  EXPECT_NEAR(gating_.liveFedSeconds(), 8 * 0.56, 1e-9);
}

TEST_F(LivePauseRestartTest, AFailedAppendLeavesTheClockAndTheTrackerAsTheyWere) {
  for (int i = 1; i <= 3; ++i) feedChunk(i);
  const LivePauseRestart before = gating_.livePauseRestart();
  engine_->failOn = [](int index) { return index == 3; };

  auto outcome = finishTask(gating_.feedLiveChunk(nullptr, engine_, chunkOf(0.04f, kChunk)));

  ASSERT_TRUE(outcome.isSet());
  EXPECT_THROW(outcome.get(), std::runtime_error);
  EXPECT_NEAR(gating_.liveFedSeconds(), 3 * 0.56, 1e-9);
  EXPECT_EQ(gating_.livePauseRestart().tail, before.tail);
  EXPECT_EQ(gating_.livePauseRestart().textlessFrames, before.textlessFrames);
}

TEST_F(LivePauseRestartTest, OtherRecognizersAreNeverRestarted) {
  engine_->unified = false;
  for (int i = 1; i <= 20; ++i) feedChunk(i);

  EXPECT_EQ(engine_->resets(), 0);
  EXPECT_EQ(engine_->appends().size(), 20u);
  EXPECT_TRUE(gating_.livePauseRestart().tail.empty());
}

}  // namespace
}  // namespace sayl
