#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/dictation/live_typing_text.h"
#include "app/dictation/testing/live_fixture.h"

namespace sayl::testing {
namespace {

using std::chrono::milliseconds;

class LiveSessionTest : public LiveFixture {};

TEST_F(LiveSessionTest, WithoutTypingEveryPartialGoesToTheIndicator) {
  beginLiveDictation(false);
  EXPECT_EQ(typing.monitorsInstalled, 0);
  EXPECT_FALSE(coordinator->liveTypingActive());
  ASSERT_TRUE(coordinator->liveFeedTask().has_value());
  EXPECT_EQ(coordinator->liveSessionToken(), live->sessionID);

  liveRecorder->sendAudio(3);
  platform::async::testing::settle();
  EXPECT_EQ(live->chunksFed, 3);

  hear("hello there");
  EXPECT_EQ(coordinator->liveTranscript(), "hello there");
  const std::string longText(500, 'x');
  hear(longText);
  EXPECT_EQ(coordinator->liveTranscript(), "… " + std::string(200, 'x'));
  EXPECT_TRUE(typing.typed.empty());
}

TEST_F(LiveSessionTest, WhileTypingPartialsLeaveTheIndicatorText) {
  beginLiveDictation();
  EXPECT_EQ(typing.monitorsInstalled, 1);
  EXPECT_TRUE(coordinator->liveTypingActive());
  EXPECT_TRUE(coordinator->liveTypingCleansSegments());
  EXPECT_EQ(coordinator->liveTypingTargetPID(), frontmostPid);

  hear("hello world ");
  EXPECT_EQ(coordinator->liveTranscript(), "");
  EXPECT_EQ(typing.typedText(), "Hello world ");
}

TEST_F(LiveSessionTest, TailFlushDelayFollowsTheEngine) {
  struct Case {
    const char* model;
    milliseconds delay;
  };
  for (const Case& test : {Case{"parakeet-unified-en-0.6b", milliseconds(790)},
                           Case{"nemotron-multilingual-0.6b", milliseconds(2470)},
                           Case{"nemotron-streaming-en", milliseconds(1350)}}) {
    selectStreamingModel(test.model);
    coordinator->startLiveSession();
    EXPECT_EQ(coordinator->liveTailFlushDelay(), test.delay) << test.model;
    coordinator->discardLiveSession();
    platform::async::testing::settle();
  }
}

TEST_F(LiveSessionTest, LiveTextStartsOnceTheModelHasLoaded) {
  service->loaded.reset();
  service->loadGate.emplace();
  beginLiveDictation();
  EXPECT_TRUE(logged("Live model still loading; live text starts once it is ready"));
  EXPECT_EQ(live->opens, 0);

  service->loadGate->trySet();
  platform::async::testing::settle();
  EXPECT_EQ(live->opens, 1);
  EXPECT_TRUE(coordinator->liveFeedTask().has_value());
}

TEST_F(LiveSessionTest, ARecordingThatEndsWhileTheModelLoadsIsTranscribedFromItsFile) {
  service->loaded.reset();
  service->loadGate.emplace();
  beginLiveDictation();
  recording = stopDictation();

  service->loadGate->trySet();
  platform::async::testing::settle();
  EXPECT_EQ(live->opens, 0);
  EXPECT_EQ(liveRecorder->liveStreamFinishes, 1);
  const auto outcome = valueOf(
      run<std::optional<LiveFinishOutcome>>([this] { return coordinator->finishLiveSession(); }));
  ASSERT_TRUE(outcome.has_value());
  EXPECT_FALSE(outcome->has_value());
}

TEST_F(LiveSessionTest, AStaleStartLeavesTheNextDictationsStreamAlone) {
  service->loaded.reset();
  service->loadGate.emplace();
  beginLiveDictation();
  // The first dictation is cancelled while its model loads; the second one begins.
  coordinator->discardLiveSession();
  valueOf(stop());
  platform::async::testing::settle();
  beginLiveDictation();

  service->loadGate->trySet();
  platform::async::testing::settle();
  EXPECT_EQ(live->opens, 1);
  EXPECT_EQ(liveRecorder->liveStreamsTaken, 1);
  EXPECT_EQ(liveRecorder->liveStreamFinishes, 0);
  EXPECT_TRUE(coordinator->liveFeedTask().has_value());
}

TEST_F(LiveSessionTest, AClickWhileTheSessionOpensKeepsTypingOff) {
  live->openGate.emplace();
  beginLiveDictation();
  typing.click();
  EXPECT_TRUE(coordinator->liveTypingInterrupted());
  EXPECT_FALSE(typing.monitoring());

  live->openGate->trySet();
  platform::async::testing::settle();
  EXPECT_FALSE(coordinator->liveTypingActive());
  hear("hello world ");
  EXPECT_EQ(coordinator->liveTranscript(), "hello world ");
  EXPECT_TRUE(typing.typed.empty());
}

TEST_F(LiveSessionTest, AFailedOpenEndsTheLiveStreamAndLeavesNoLiveResult) {
  live->openFailure = std::make_exception_ptr(
      std::runtime_error("Selected model does not support live transcription"));
  beginLiveDictation();
  EXPECT_TRUE(
      logged("Failed to start live session: Selected model does not support live transcription"));
  EXPECT_EQ(liveRecorder->liveStreamFinishes, 1);
  EXPECT_FALSE(coordinator->liveFeedTask().has_value());

  const auto outcome = finish();
  ASSERT_TRUE(outcome.has_value());
  EXPECT_FALSE(outcome->has_value());
  EXPECT_FALSE(coordinator->liveTypingClickMonitor());
}

TEST_F(LiveSessionTest, ADiscardedDictationCancelsTheOpeningOfItsSession) {
  live->openGate.emplace();
  beginLiveDictation();
  ASSERT_EQ(live->openStops.size(), 1u);
  EXPECT_FALSE(live->openStops[0].stop_requested());

  coordinator->cancelRecordingSession(true);
  platform::async::testing::settle();
  EXPECT_TRUE(live->openStops[0].stop_requested());
  live->openGate->trySet();
  platform::async::testing::settle();

  EXPECT_FALSE(live->sessionOpen);
  EXPECT_EQ(liveRecorder->liveStreamsTaken, 0);
  EXPECT_FALSE(coordinator->liveFeedTask().has_value());
  EXPECT_FALSE(loggedContaining("Failed to start live session"));
}

TEST_F(LiveSessionTest, ADictationOverBeforeTheOpenCancelsTheServiceSession) {
  live->openGate.emplace();
  beginLiveDictation();
  coordinator->setIndicatorStatus(DictationIndicatorStatus::transcribing);
  live->openGate->trySet();
  platform::async::testing::settle();
  EXPECT_EQ(live->cancels, 1);
  EXPECT_EQ(liveRecorder->liveStreamsTaken, 0);
  EXPECT_EQ(liveRecorder->liveStreamFinishes, 1);
  EXPECT_FALSE(coordinator->liveSessionToken().has_value());
}

}  // namespace
}  // namespace sayl::testing
