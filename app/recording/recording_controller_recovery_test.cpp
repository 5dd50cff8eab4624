#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/common/testing/finished_task.h"
#include "app/recording/recording_controller.h"
#include "app/recording/testing/recording_controller_fixture.h"
#include "app/recording/unfinished_recordings.h"
#include "platform/async/thread_event_queue.h"

namespace sayl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sayl::testing::errorOf;
using Call = sayl::testing::RecordedWedgeRecovery::Call;

const char* kUnresponsive = "audio recorder actor unresponsive";

class SleepWakeRecoveryTest : public sayl::testing::RecordingControllerFixture {
 protected:
  void SetUp() override {
    RecordingControllerFixture::SetUp();
    makeController();
    controller->setOnRecordingDropped([this] { ++dropped; });
    controller->setOnCaptureLost([this] { ++captureLost; });
  }

  void startRunning() {
    auto started = start();
    ASSERT_TRUE(started.isFinished());
    ASSERT_FALSE(errorOf(started));
  }

  void sleep() {
    sleepWake.announceWillSleep();
    platform::async::testing::settle();
  }
  void wake() {
    sleepWake.announceDidWake();
    platform::async::testing::settle();
  }

  int dropped = 0;
  int captureLost = 0;
};

TEST_F(SleepWakeRecoveryTest, SleepWhileIdleOnlyReleasesTheCapture) {
  sleep();

  EXPECT_EQ(controller->resetGeneration(), 1);
  EXPECT_EQ(recorder->cancels, 1);
  EXPECT_EQ(dropped, 0);
  EXPECT_FALSE(sleepWake.isSleepHeldBack());
}

TEST_F(SleepWakeRecoveryTest, SleepWhileRecordingKeepsTheRecordingAmongTheUnfinished) {
  startRunning();
  const fs::path file = recorder->files[0];

  sleep();

  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(fs::exists(UnfinishedRecordings::folderURL(applicationSupport()) / file.filename()));
  EXPECT_EQ(recorder->cancels, 0);
  EXPECT_FALSE(controller->isRecording());
  EXPECT_EQ(dropped, 1);
  EXPECT_EQ(controller->resetGeneration(), 2);
  EXPECT_FALSE(sleepWake.isSleepHeldBack());
}

TEST_F(SleepWakeRecoveryTest,
       ARecorderThatDoesNotAnswerBeforeSleepIsRecoveredAndTheRecordingDropped) {
  startRunning();
  recorder->stopGate.emplace();

  sleep();
  EXPECT_TRUE(sleepWake.isSleepHeldBack());
  advance(10s);

  EXPECT_EQ(wedges.calls,
            (std::vector<Call>{{"audio-recorder-unresponsive-before-sleep", kUnresponsive}}));
  EXPECT_EQ(dropped, 1);
  EXPECT_FALSE(controller->isRecording());
  EXPECT_FALSE(sleepWake.isSleepHeldBack());

  // The stop that comes late still keeps the recording.
  recorder->stopGate->open();
  platform::async::testing::settle();
  EXPECT_TRUE(fs::exists(UnfinishedRecordings::folderURL(applicationSupport()) /
                         recorder->files[0].filename()));
}

TEST_F(SleepWakeRecoveryTest, WakeWhileTheRecorderStillRecordsPrimesOnly) {
  startRunning();

  wake();

  EXPECT_TRUE(controller->isRecording());
  EXPECT_EQ(dropped, 0);
  EXPECT_TRUE(recorder->tearDowns.empty());
  EXPECT_EQ(recorder->primes, 1);
  EXPECT_EQ(logCount("Wake check finished; capture ready"), 1);
  advance(30s);
  EXPECT_TRUE(wedges.calls.empty()) << "the finished check cancelled its watchdog";
}

TEST_F(SleepWakeRecoveryTest, WakeAfterTheRecordingWasLostDropsIt) {
  startRunning();
  recorder->loseWriter();

  wake();

  EXPECT_EQ(dropped, 1);
  EXPECT_FALSE(controller->isRecording());
  EXPECT_EQ(recorder->tearDowns, std::vector<bool>{false});
  EXPECT_EQ(recorder->usableInputWaits, std::vector<platform::clock::Duration>{8s});
  EXPECT_EQ(recorder->primes, 1);
}

struct UnusableAfterWakeCase {
  const char* name;
  bool inputDevice;
  bool relaunches;
};

// Names the case in test output.
void PrintTo(const UnusableAfterWakeCase& testCase, std::ostream* out) { *out << testCase.name; }

class WakeWithoutUsableInputTest : public SleepWakeRecoveryTest,
                                   public ::testing::WithParamInterface<UnusableAfterWakeCase> {};

TEST_P(WakeWithoutUsableInputTest, RelaunchesOnlyWhenAnInputExists) {
  recorder->usableInput = false;
  recorder->inputDevice = GetParam().inputDevice;

  wake();
  advance(8s);

  if (GetParam().relaunches) {
    EXPECT_EQ(wedges.calls,
              (std::vector<Call>{{"audio-input-unavailable-after-wake", recorder->diagnostics}}));
    EXPECT_EQ(logCount("Audio input wedged after wake; relaunching to recover"), 1);
  } else {
    EXPECT_TRUE(wedges.calls.empty());
  }
  EXPECT_EQ(recorder->primes, 0);
  const auto calls = wedges.calls.size();
  advance(30s);
  EXPECT_EQ(wedges.calls.size(), calls) << "the watchdog does not fire later";
}

INSTANTIATE_TEST_SUITE_P(Cases, WakeWithoutUsableInputTest,
                         ::testing::Values(UnusableAfterWakeCase{"InputWedged", true, true},
                                           UnusableAfterWakeCase{"NoInputDeviceAtAll", false,
                                                                 false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SleepWakeRecoveryTest, AStuckWakeCheckIsRecoveredOnceAfterTwentySeconds) {
  recorder->writerQueryGate.emplace();

  wake();
  advance(19s);
  EXPECT_TRUE(wedges.calls.empty());
  advance(1s);
  EXPECT_EQ(wedges.calls,
            (std::vector<Call>{{"audio-recorder-unresponsive-after-wake", kUnresponsive}}));

  // A second stuck check within 30 s of that recovery is ignored.
  wake();
  advance(20s);
  EXPECT_EQ(wedges.calls.size(), 1u);
}

TEST_F(SleepWakeRecoveryTest, ANewerWakeCheckSilencesTheOlderWatchdog) {
  recorder->writerQueryGate.emplace();
  wake();
  advance(15s);

  recorder->writerQueryGate->open();
  recorder->writerQueryGate.reset();
  wake();
  advance(10s);

  EXPECT_TRUE(wedges.calls.empty());
  EXPECT_EQ(controller->wakeCheckGeneration(), 2);
}

TEST_F(SleepWakeRecoveryTest, CaptureLostAfterAudioOnlyTellsThePipeline) {
  recorder->captureLostHandler(false);
  platform::async::testing::settle();
  advance(5s);

  EXPECT_EQ(captureLost, 1);
  EXPECT_TRUE(wedges.calls.empty());
  EXPECT_EQ(logCount("Capture never delivered audio; relaunching to recover"), 0);
}

struct NeverDeliveredCase {
  const char* name;
  bool inputDevice;
  // The real recorder answers the device query later, from its own thread.
  bool deviceAnswersLater;
  bool relaunches;
};

// Names the case in test output.
void PrintTo(const NeverDeliveredCase& testCase, std::ostream* out) { *out << testCase.name; }

class CaptureNeverDeliveredTest : public SleepWakeRecoveryTest,
                                  public ::testing::WithParamInterface<NeverDeliveredCase> {};

TEST_P(CaptureNeverDeliveredTest, RelaunchesAfterAPauseWhenAnInputExists) {
  recorder->inputDevice = GetParam().inputDevice;
  if (GetParam().deviceAnswersLater) recorder->inputDeviceGate.emplace();

  // The recorder reports from its own thread.
  std::thread([handler = recorder->captureLostHandler] { handler(true); }).join();
  platform::async::testing::settle();
  if (GetParam().deviceAnswersLater) {
    recorder->inputDeviceGate->open();
    platform::async::testing::settle();
  }

  EXPECT_EQ(captureLost, 1);
  EXPECT_EQ(logCount("Capture never delivered audio; relaunching to recover"),
            GetParam().relaunches ? 1 : 0);
  advance(1499ms);
  EXPECT_TRUE(wedges.calls.empty());
  advance(1ms);
  if (GetParam().relaunches) {
    EXPECT_EQ(wedges.calls,
              (std::vector<Call>{{"capture-delivered-no-audio", recorder->diagnostics}}));
  } else {
    EXPECT_TRUE(wedges.calls.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureNeverDeliveredTest,
    ::testing::Values(NeverDeliveredCase{"InputExists", true, false, true},
                      NeverDeliveredCase{"NoInputDeviceAtAll", false, false, false},
                      NeverDeliveredCase{"InputExistsAnsweredLater", true, true, true},
                      NeverDeliveredCase{"NoInputDeviceAnsweredLater", false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The application quits during the pause before the relaunch, whether its alarm fired by then or
// not: what is left on the main thread's queue runs, as at the end of main, and nothing is
// relaunched.
class CaptureLostAsTheControllerGoesTest : public SleepWakeRecoveryTest,
                                           public ::testing::WithParamInterface<bool> {};

TEST_P(CaptureLostAsTheControllerGoesTest, NothingIsRelaunched) {
  recorder->captureLostHandler(true);
  platform::async::testing::settle();
  ASSERT_EQ(logCount("Capture never delivered audio; relaunching to recover"), 1);
  const bool alarmFired = GetParam();
  if (alarmFired) clock.advance(1500ms);

  controller.reset();
  recorder = nullptr;
  platform::async::ThreadEventQueue::current()->drain();
  advance(2s);

  EXPECT_TRUE(wedges.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(AlarmFired, CaptureLostAsTheControllerGoesTest, ::testing::Bool());

TEST_F(SleepWakeRecoveryTest, UnresponsiveReportsAreSpacedThirtySecondsApart) {
  controller->recoverUnresponsiveRecorder("audio-call-timeout-startRecording");
  advance(29s);
  controller->recoverUnresponsiveRecorder("audio-call-timeout-stopRecording");
  advance(1s);
  controller->recoverUnresponsiveRecorder("audio-call-timeout-stopRecording");

  EXPECT_EQ(wedges.calls, (std::vector<Call>{{"audio-call-timeout-startRecording", kUnresponsive},
                                             {"audio-call-timeout-stopRecording", kUnresponsive}}));
  EXPECT_EQ(logCount("Audio recorder unresponsive (audio-call-timeout-startRecording); recovering"),
            1);
}

TEST_F(SleepWakeRecoveryTest, TheSecondReportWithinThirtySecondsDoesNotMoveTheSpacing) {
  controller->recoverUnresponsiveRecorder("a");
  advance(20s);
  controller->recoverUnresponsiveRecorder("b");  // ignored; the spacing still counts from "a"
  advance(10s);
  controller->recoverUnresponsiveRecorder("c");

  ASSERT_EQ(wedges.calls.size(), 2u);
  EXPECT_EQ(wedges.calls[1].reason, "c");
}

TEST_F(SleepWakeRecoveryTest, ADestroyedControllerStopsObservingSleepAndWake) {
  controller.reset();
  recorder = nullptr;
  EXPECT_FALSE(sleepWake.hasObservers());
}

}  // namespace
}  // namespace sayl
