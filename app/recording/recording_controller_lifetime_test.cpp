#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/common/testing/finished_task.h"
#include "app/recording/recording_controller.h"
#include "app/recording/testing/fake_model_selection.h"
#include "app/recording/testing/recording_controller_fixture.h"
#include "platform/async/one_shot.h"
#include "platform/async/thread_event_queue.h"
#include "platform/error/error.h"

namespace sayl {
namespace {

using platform::async::DetachedTask;
using platform::async::OneShot;
using sayl::testing::errorOf;
using platform::isCancellation;
using sayl::testing::FakeRecorderControl;

// Public, for the rows of the table to begin their waits with.
class RecordingControllerLifetimeTest : public sayl::testing::RecordingControllerFixture {
 public:
  using RecordingControllerFixture::controller;
  using RecordingControllerFixture::recorder;
  using RecordingControllerFixture::run;
  using RecordingControllerFixture::service;
  using RecordingControllerFixture::start;

  void SetUp() override {
    RecordingControllerFixture::SetUp();
    makeController();
  }

  // A gate the wait is held at; the test keeps a copy, to answer after the controller went.
  void hold(std::optional<FakeRecorderControl::Gate>& gate) {
    gate.emplace();
    recorderGates.push_back(*gate);
  }
  void hold(std::optional<OneShot<void>>& gate) {
    gate.emplace();
    serviceGates.push_back(*gate);
  }

  void startRunning() {
    auto started = start();
    ASSERT_TRUE(started.isFinished());
    ASSERT_FALSE(errorOf(started));
  }

  // The late answers of a recorder and a service that outlive their owner's wait.
  void answerLate() {
    for (auto& gate : recorderGates) gate.open();
    for (auto& gate : serviceGates) gate.trySet();
  }

  std::vector<FakeRecorderControl::Gate> recorderGates;
  std::vector<OneShot<void>> serviceGates;
  sayl::testing::FakeModelSelection models;
};

struct PendingWait {
  const char* name;
  std::function<DetachedTask<void>(RecordingControllerLifetimeTest&)> begin;
};

class RecordingControllerPendingWaitTest : public RecordingControllerLifetimeTest,
                                           public ::testing::WithParamInterface<PendingWait> {};

// The controller destroyed while the wait is pending, then the answer comes and the queue is
// drained as the application's end drains it: the wait ended with the controller (given up, or
// cancelled where the call says it can be), while its members were there, and the late answer
// reaches nobody.
TEST_P(RecordingControllerPendingWaitTest, EndsWithTheControllerAndDropsTheLateAnswer) {
  DetachedTask<void> wait = GetParam().begin(*this);
  ASSERT_FALSE(wait.isFinished());

  controller.reset();
  recorder = nullptr;
  service = nullptr;
  EXPECT_TRUE(wait.isFinished());
  const std::exception_ptr error = errorOf(wait);
  EXPECT_TRUE(!error || isCancellation(error));

  answerLate();
  platform::async::ThreadEventQueue::current()->drain();
}

// The pause before a relaunch, on a clock that never rings again, ends with the controller: its
// alarm's wait comes back through the queue and goes without touching anything of it.
TEST_F(RecordingControllerLifetimeTest, ThePauseBeforeARelaunchEndsWithTheController) {
  DetachedTask<void> wait = run<void>(
      [this] { return controller->handleCaptureLost(/*neverDelivered=*/true); });
  ASSERT_FALSE(wait.isFinished());

  controller.reset();
  recorder = nullptr;
  service = nullptr;
  platform::async::ThreadEventQueue::current()->drain();

  EXPECT_TRUE(wait.isFinished());
  EXPECT_FALSE(errorOf(wait));
}

// The application's end ends the waits of the recorder the controller owns with the controller's.
TEST_F(RecordingControllerLifetimeTest, EndingTheControllersWaitsEndsItsRecordersToo) {
  controller->endWaits();
  EXPECT_EQ(recorder->waitEnds, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RecordingControllerPendingWaitTest,
    ::testing::Values(PendingWait{"TheRecordersStart",
                                  [](RecordingControllerLifetimeTest& test) {
                                    test.hold(test.recorder->startGate);
                                    return test.start();
                                  }},
                      PendingWait{"TheRecordersStop",
                                  [](RecordingControllerLifetimeTest& test) {
                                    test.startRunning();
                                    test.hold(test.recorder->stopGate);
                                    return test.run<void>([&test]() -> QCoro::Task<void> {
                                      co_await test.controller->stopRecording();
                                    });
                                  }},
                      PendingWait{"TheRecordersCancel",
                                  [](RecordingControllerLifetimeTest& test) {
                                    test.startRunning();
                                    test.hold(test.recorder->cancelGate);
                                    return test.run<void>([&test] {
                                      return test.controller->cancelRecordingWithTimeout();
                                    });
                                  }},
                      PendingWait{"TheWakeCheck",
                                  [](RecordingControllerLifetimeTest& test) {
                                    test.hold(test.recorder->writerQueryGate);
                                    return test.run<void>(
                                        [&test] { return test.controller->handleDidWake(); });
                                  }},
                      PendingWait{"TheStopBeforeSleep",
                                  [](RecordingControllerLifetimeTest& test) {
                                    test.startRunning();
                                    test.hold(test.recorder->stopGate);
                                    return test.run<void>(
                                        [&test] { return test.controller->handleWillSleep(); });
                                  }},
                      PendingWait{"TheTranscription",
                                  [](RecordingControllerLifetimeTest& test) {
                                    test.hold(test.service->transcriptionGate);
                                    return test.run<void>([&test]() -> QCoro::Task<void> {
                                      co_await test.controller->transcribeRecording("recording.wav",
                                                                                    {});
                                    });
                                  }},
                      PendingWait{"TheModelLoad",
                                  [](RecordingControllerLifetimeTest& test) {
                                    test.models.selected = SelectedModel{
                                        {"parakeet-tdt-0.6b-v3", TranscriptionProvider::corvane},
                                        "Parakeet",
                                        "Parakeet",
                                        true};
                                    test.hold(test.service->loadGate);
                                    return test.run<void>([&test]() -> QCoro::Task<void> {
                                      co_await test.controller->ensureModelLoaded(test.models);
                                    });
                                  }}),
    [](const ::testing::TestParamInfo<PendingWait>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace sayl
