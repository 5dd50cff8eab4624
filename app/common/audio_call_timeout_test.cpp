#include "app/common/audio_call_timeout.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/common/recorder_recovery.h"
#include "app/common/testing/finished_task.h"
#include "platform/async/detached_task.h"
#include "platform/async/sleep.h"
#include "platform/async/testing/virtual_time.h"
#include "platform/clock/virtual_clock.h"
#include "platform/error/error.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/capture_sink.h"
#include "platform/log/logger.h"

namespace sayl {
namespace {

using platform::async::DetachedTask;
using platform::async::sleepFor;
using platform::async::testing::advanceAndSettle;
using platform::async::testing::settle;
using platform::clock::VirtualClock;
using platform::log::Level;
using platform::log::LogRecord;
using std::chrono::hours;
using std::chrono::seconds;
using testing::endedWith;
using testing::valueOf;

// The recorder's own failure, which must reach the caller unchanged.
class RecorderFailure : public platform::Error {
 public:
  RecorderFailure() : Error("The recorder refused.") {}
};

// What a stop answers: the recording's file and its duration.
struct RecordedAudio {
  std::string file;
  double seconds = 0;
  bool operator==(const RecordedAudio&) const = default;
};

class FakeRecorderRecovery : public RecorderRecovery {
 public:
  void recoverUnresponsiveRecorder(const std::string& reason) override {
    reasons.push_back(reason);
  }

  std::vector<std::string> reasons;
};

LogRecord didNotReturn(const std::string& label) {
  return LogRecord{Level::error, std::string(platform::log::kAppSubsystem), "Dictation",
                   label + " did not return within 10s"};
}

template <typename T>
std::optional<DictationErrorKind> kindOf(const DetachedTask<T>& call) {
  const auto error = testing::dictationErrorOf(call);
  return error ? std::optional(error->kind()) : std::nullopt;
}

class AudioCallTimeoutTest : public ::testing::Test {
 protected:
  // A recorder call that answers after `after` on the suspending clock, or throws then.
  auto recorderStart(seconds after, bool fails = false) {
    return [this, after, fails]() -> QCoro::Task<void> {
      co_await sleepFor(suspending, after);
      if (fails) throw RecorderFailure();
    };
  }
  auto recorderStop(seconds after, RecordedAudio audio = {"sayl-recording-1.wav", 3.5}) {
    return [this, after, audio]() -> QCoro::Task<RecordedAudio> {
      co_await sleepFor(suspending, after);
      co_return audio;
    };
  }

  // Undoes a start that came too late, as the hot-key start does: unless a hot-key session has
  // taken over meanwhile.
  LateSuccessHandler<void> cancelUnlessSessionActive() {
    return [this]() -> QCoro::Task<void> {
      if (!hotkeySessionActive) ++cancelledRecordings;
      co_return;
    };
  }

  DetachedTask<void> start(std::function<QCoro::Task<void>()> operation,
                           LateSuccessHandler<void> onLateSuccess = {}, std::stop_token stop = {}) {
    return DetachedTask<void>::start([=, this] {
      return withAudioCallTimeout(watchdog, "startRecording", onLateSuccess, operation, stop);
    });
  }
  DetachedTask<RecordedAudio> stop(std::function<QCoro::Task<RecordedAudio>()> operation,
                                   LateSuccessHandler<RecordedAudio> onLateSuccess = {},
                                   std::stop_token stop = {}) {
    return DetachedTask<RecordedAudio>::start([=, this] {
      return withAudioCallTimeout(watchdog, "stopRecording", onLateSuccess, operation, stop);
    });
  }

  // Lets the calls still running end, so that no suspended coroutine outlives the test.
  void TearDown() override { advanceAndSettle(suspending, hours(3)); }

  VirtualClock suspending;
  platform::log::ScopedCaptureSink log;
  platform::log::Logger logger{std::string(platform::log::kAppSubsystem), "Dictation"};
  FakeRecorderRecovery recovery;
  AudioCallWatchdog watchdog{seconds(10), suspending, logger, recovery};
  bool hotkeySessionActive = false;
  int cancelledRecordings = 0;
};

struct InTimeStart {
  const char* name;
  seconds answersAfter;
  bool fails;
};

class StartInTimeTest : public AudioCallTimeoutTest,
                        public ::testing::WithParamInterface<InTimeStart> {};

TEST_P(StartInTimeTest, AnswersTheCallerUnchangedWithoutLogOrRecovery) {
  const auto& c = GetParam();
  auto call = start(recorderStart(c.answersAfter, c.fails), cancelUnlessSessionActive());

  advanceAndSettle(suspending, c.answersAfter);

  ASSERT_TRUE(call.isFinished());
  if (c.fails) {
    EXPECT_TRUE(endedWith<RecorderFailure>(call));
  } else {
    EXPECT_FALSE(testing::errorOf(call));
  }
  // The limit's timer is gone and never fires.
  EXPECT_EQ(suspending.pendingAlarmCount(), 0u);
  advanceAndSettle(suspending, seconds(30));
  EXPECT_TRUE(log.records().empty());
  EXPECT_TRUE(recovery.reasons.empty());
  EXPECT_EQ(cancelledRecordings, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartInTimeTest,
                         ::testing::Values(InTimeStart{"ReturnsAfterTwoSeconds", seconds(2), false},
                                           InTimeStart{"ThrowsAtOnce", seconds(0), true},
                                           InTimeStart{"ThrowsJustBeforeTheLimit", seconds(9),
                                                       true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioCallTimeoutTest, StopInTimeReturnsTheRecording) {
  auto call = stop(recorderStop(seconds(2)));

  advanceAndSettle(suspending, seconds(2));

  ASSERT_TRUE(call.isFinished());
  EXPECT_EQ(valueOf(call), (RecordedAudio{"sayl-recording-1.wav", 3.5}));
  EXPECT_TRUE(log.records().empty());
  EXPECT_TRUE(recovery.reasons.empty());
}

TEST_F(AudioCallTimeoutTest, HangingStartIsReportedAsUnresponsiveAfterTheLimit) {
  auto call = start(recorderStart(hours(1)));

  advanceAndSettle(suspending, seconds(9));
  EXPECT_FALSE(call.isFinished());
  advanceAndSettle(suspending, seconds(1));

  ASSERT_TRUE(call.isFinished());
  EXPECT_EQ(kindOf(call), DictationErrorKind::audioUnresponsive);
  EXPECT_EQ(log.records(), std::vector{didNotReturn("startRecording")});
  EXPECT_EQ(recovery.reasons, std::vector<std::string>{"audio-call-timeout-startRecording"});
}

TEST_F(AudioCallTimeoutTest, HangingStopIsReportedAsUnresponsiveAndItsLateAnswerDropped) {
  auto call = stop(recorderStop(seconds(15)));

  advanceAndSettle(suspending, seconds(10));
  ASSERT_TRUE(call.isFinished());
  EXPECT_EQ(kindOf(call), DictationErrorKind::audioUnresponsive);
  EXPECT_EQ(log.records(), std::vector{didNotReturn("stopRecording")});
  EXPECT_EQ(recovery.reasons, std::vector<std::string>{"audio-call-timeout-stopRecording"});

  advanceAndSettle(suspending, seconds(5));
  EXPECT_EQ(log.records().size(), 1u);
  EXPECT_EQ(recovery.reasons.size(), 1u);
}

struct LateStart {
  const char* name;
  bool fails;
  bool sessionActiveWhenItAnswers;
  int expectedCancellations;
};

class LateStartTest : public AudioCallTimeoutTest,
                      public ::testing::WithParamInterface<LateStart> {};

TEST_P(LateStartTest, LateSuccessIsHandedToItsHandlerAsThingsStandThen) {
  const auto& c = GetParam();
  auto call = start(recorderStart(seconds(15), c.fails), cancelUnlessSessionActive());
  advanceAndSettle(suspending, seconds(10));
  ASSERT_EQ(kindOf(call), DictationErrorKind::audioUnresponsive);
  EXPECT_EQ(cancelledRecordings, 0);

  hotkeySessionActive = c.sessionActiveWhenItAnswers;
  advanceAndSettle(suspending, seconds(5));

  EXPECT_EQ(cancelledRecordings, c.expectedCancellations);
  EXPECT_EQ(log.records().size(), 1u);
  EXPECT_EQ(recovery.reasons.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LateStartTest,
    ::testing::Values(LateStart{"SucceedsWithoutASessionIsCancelled", false, false, 1},
                      LateStart{"SucceedsWhileASessionIsActiveIsKept", false, true, 0},
                      LateStart{"FailsIsDropped", true, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioCallTimeoutTest, ValueFormHandsTheLateValueToItsHandler) {
  std::optional<RecordedAudio> late;
  auto call = stop(recorderStop(seconds(15)), [&late](RecordedAudio audio) -> QCoro::Task<void> {
    late = audio;
    co_return;
  });

  advanceAndSettle(suspending, seconds(10));
  EXPECT_EQ(late, std::nullopt);
  advanceAndSettle(suspending, seconds(5));

  EXPECT_EQ(late, (RecordedAudio{"sayl-recording-1.wav", 3.5}));
}

TEST_F(AudioCallTimeoutTest, TwoTimeOutsInARowBothLogAndBothThrow) {
  auto first = start(recorderStart(hours(1)));
  advanceAndSettle(suspending, seconds(12));
  auto second = start(recorderStart(hours(1)));
  advanceAndSettle(suspending, seconds(10));

  EXPECT_EQ(kindOf(first), DictationErrorKind::audioUnresponsive);
  EXPECT_EQ(kindOf(second), DictationErrorKind::audioUnresponsive);
  EXPECT_EQ(log.records(),
            (std::vector{didNotReturn("startRecording"), didNotReturn("startRecording")}));
  // Whether to act on the second request within 30 s is the recording controller's call.
  EXPECT_EQ(recovery.reasons, (std::vector<std::string>{"audio-call-timeout-startRecording",
                                                        "audio-call-timeout-startRecording"}));
}

TEST_F(AudioCallTimeoutTest, LimitCountsOnlyAwakeTime) {
  VirtualClock continuous;
  auto call = start(recorderStart(hours(2)));

  advanceAndSettle(suspending, seconds(4));
  // The computer sleeps for an hour: the continuous clock moves, the suspending one does not.
  advanceAndSettle(continuous, hours(1));
  EXPECT_FALSE(call.isFinished());

  advanceAndSettle(suspending, seconds(5));
  EXPECT_FALSE(call.isFinished());
  advanceAndSettle(suspending, seconds(1));
  EXPECT_EQ(kindOf(call), DictationErrorKind::audioUnresponsive);
}

TEST_F(AudioCallTimeoutTest, CancelledCallerIsNotTakenForAWedgedRecorder) {
  std::stop_source cancel;
  auto call = start(recorderStart(seconds(15)), cancelUnlessSessionActive(), cancel.get_token());
  advanceAndSettle(suspending, seconds(3));

  cancel.request_stop();
  settle();

  ASSERT_TRUE(call.isFinished());
  EXPECT_TRUE(endedWith<platform::CancellationError>(call));
  advanceAndSettle(suspending, seconds(8));
  EXPECT_TRUE(log.records().empty());
  EXPECT_TRUE(recovery.reasons.empty());

  // The abandoned start still runs and succeeds at 15 s; nobody owns that recording any more.
  advanceAndSettle(suspending, seconds(4));
  EXPECT_EQ(cancelledRecordings, 1);
  EXPECT_TRUE(log.records().empty());
  EXPECT_TRUE(recovery.reasons.empty());
}

TEST_F(AudioCallTimeoutTest, CancelledStopEndsWithCancellationOnly) {
  std::stop_source cancel;
  cancel.request_stop();

  auto call = stop(recorderStop(hours(1)), {}, cancel.get_token());
  advanceAndSettle(suspending, seconds(20));

  ASSERT_TRUE(call.isFinished());
  EXPECT_TRUE(endedWith<platform::CancellationError>(call));
  EXPECT_TRUE(log.records().empty());
  EXPECT_TRUE(recovery.reasons.empty());
}

}  // namespace
}  // namespace sayl
