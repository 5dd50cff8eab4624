#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <string>

#include "app/audio/audio_recorder.h"
#include "app/audio/audio_recorder_error.h"
#include "app/audio/testing/recorder_fixture.h"
#include "app/common/testing/finished_task.h"
#include "platform/async/detached_task.h"
#include "platform/async/thread_event_queue.h"
#include "platform/error/error.h"

namespace sayl {
namespace {

using platform::async::DetachedTask;
using platform::audio::DeviceScope;
using platform::clock::seconds;

// How a wait of the recorder ended.
enum class Ended { stopped, noActiveRecording, cancelled, otherwise };

Ended endOf(const DetachedTask<void>& wait) {
  const std::exception_ptr error = testing::errorOf(wait);
  if (!error) return Ended::stopped;
  try {
    std::rethrow_exception(error);
  } catch (const platform::CancellationError&) {
    return Ended::cancelled;
  } catch (const AudioRecorderError& recorderError) {
    if (recorderError.kind() == AudioRecorderErrorKind::noActiveRecording)
      return Ended::noActiveRecording;
  } catch (...) {
  }
  return Ended::otherwise;
}

// Public, for the rows of the table to begin their waits with.
class RecorderLifetimeTest : public testing::RecorderFixture {
 public:
  using RecorderFixture::addMicrophone;
  using RecorderFixture::begin;
  using RecorderFixture::recorder;
  using RecorderFixture::startRecording;
  using RecorderFixture::system_;

  void useMicrophone() { system_.setDefaultDevice(DeviceScope::input, addMicrophone("mic")); }
};

struct PendingWait {
  const char* name;
  std::function<DetachedTask<void>(RecorderLifetimeTest&)> begin;
  // How the wait ends when the recorder is destroyed, and when only its waits end.
  Ended whenDestroyed;
  Ended whenWaitsEnd;
};

class RecorderPendingWaitTest : public RecorderLifetimeTest,
                                public ::testing::WithParamInterface<PendingWait> {};

// The recorder destroyed while the wait is pending on its clock, which never rings again, then
// the queue drained as the application's end drains it: the wait ended with the recorder, on its
// own thread before that thread was joined, and left no capture open.
TEST_P(RecorderPendingWaitTest, EndsWithTheRecorderAndLeavesNoCaptureOpen) {
  const DetachedTask<void> wait = GetParam().begin(*this);
  ASSERT_FALSE(wait.isFinished());

  recorder_.reset();
  platform::async::ThreadEventQueue::current()->drain();

  ASSERT_TRUE(wait.isFinished());
  EXPECT_EQ(endOf(wait), GetParam().whenDestroyed);
  EXPECT_EQ(system_.openCaptureCount(), 0u);
}

// The recorder's waits ended while the wait is pending: it ends at once without its clock, and
// the recorder does nothing more of it later.
TEST_P(RecorderPendingWaitTest, EndsWhenTheRecordersWaitsEnd) {
  const DetachedTask<void> wait = GetParam().begin(*this);
  ASSERT_FALSE(wait.isFinished());

  recorder().endWaits();
  platform::async::ThreadEventQueue::current()->drain();

  ASSERT_TRUE(wait.isFinished());
  EXPECT_EQ(endOf(wait), GetParam().whenWaitsEnd);
  const std::size_t bindsBefore = countLogs("No input device to capture from");
  advance(1.0);
  EXPECT_EQ(countLogs("No input device to capture from"), bindsBefore);
  EXPECT_EQ(system_.runningCaptureCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RecorderPendingWaitTest,
    ::testing::Values(
        // Cut short, the settling still finishes the file; destroyed, the recorder has already
        // ended the recording, its file kept, when the stop goes on.
        PendingWait{"TheStopsSettling",
                    [](RecorderLifetimeTest& test) {
                      test.useMicrophone();
                      EXPECT_TRUE(test.startRecording());
                      return test.begin<void>([&test]() -> QCoro::Task<void> {
                        co_await test.recorder().stopRecording();
                      });
                    },
                    Ended::noActiveRecording, Ended::stopped},
        PendingWait{"TheStartsRetry",
                    [](RecorderLifetimeTest& test) {
                      return test.begin<void>([&test]() -> QCoro::Task<void> {
                        co_await test.recorder().startRecording(true);
                      });
                    },
                    Ended::cancelled, Ended::cancelled},
        PendingWait{"ThePollForAnInput",
                    [](RecorderLifetimeTest& test) {
                      return test.begin<void>([&test]() -> QCoro::Task<void> {
                        co_await test.recorder().waitForUsableInput(seconds(6));
                      });
                    },
                    Ended::cancelled, Ended::cancelled},
        PendingWait{"TheProbeOfAnInput",
                    [](RecorderLifetimeTest& test) {
                      test.useMicrophone();
                      auto wait = test.begin<void>([&test]() -> QCoro::Task<void> {
                        co_await test.recorder().waitForUsableInput(seconds(6));
                      });
                      EXPECT_EQ(test.system_.openCaptureCount(), 1u);
                      return wait;
                    },
                    Ended::cancelled, Ended::cancelled}),
    [](const ::testing::TestParamInfo<PendingWait>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace sayl
