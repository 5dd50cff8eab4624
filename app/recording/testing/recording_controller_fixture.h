#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/recording/recording_controller.h"
#include "app/recording/testing/fake_recorder_control.h"
#include "app/recording/testing/fake_transcription_service.h"
#include "app/recording/wedge_recovery.h"
#include "platform/async/detached_task.h"
#include "platform/async/testing/virtual_time.h"
#include "platform/clock/virtual_clock.h"
#include "platform/desktop/testing/fake_sleep_wake_notifier.h"
#include "platform/log/capture_sink.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/temporary_folder.h"

namespace sayl::testing {

// The wedge recovery's calls, in order.
class RecordedWedgeRecovery final : public WedgeRecovery {
 public:
  struct Call {
    std::string reason;
    std::string diagnostics;
    friend bool operator==(const Call&, const Call&) = default;
  };

  void recoverFromWedge(const std::string& reason, const std::string& diagnostics) override {
    calls.push_back({reason, diagnostics});
  }

  std::vector<Call> calls;
};

// A recording controller over fakes, on virtual time. The suspending clock is the continuous
// one unless a test asks for its own (to let the computer "sleep").
class RecordingControllerFixture : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(temporaryFolder()); }

  void TearDown() override {
    if (controller) controller->resetRecordingState();
    if (recorder == nullptr) return;
    for (auto* gate : {&recorder->startGate, &recorder->stopGate, &recorder->cancelGate,
                       &recorder->writerQueryGate}) {
      if (*gate) (*gate)->open();
    }
    platform::async::testing::advanceAndSettle(clock, std::chrono::hours(1));
    if (ownSuspending)
      platform::async::testing::advanceAndSettle(*ownSuspending, std::chrono::hours(1));
  }

  std::filesystem::path temporaryFolder() const { return root.path() / "tmp"; }
  std::filesystem::path applicationSupport() const { return root.path() / "data"; }

  RecordingController::Environment environment() {
    auto fakeRecorder = std::make_unique<FakeRecorderControl>(temporaryFolder(), clock);
    auto fakeService = std::make_unique<FakeTranscriptionService>();
    recorder = fakeRecorder.get();
    service = fakeService.get();
    return RecordingController::Environment{
        .recorder = std::move(fakeRecorder),
        .transcriptionService = std::move(fakeService),
        .wedgeRecovery = wedges,
        .sleepWake = sleepWake,
        .defaults = defaults,
        .continuousClock = clock,
        .suspendingClock = ownSuspending ? *ownSuspending : clock,
        .applicationSupport = applicationSupport(),
        .temporaryFolder = temporaryFolder(),
    };
  }

  // Builds the controller and lets its start-up task run.
  void makeController() { makeController(environment()); }
  void makeController(RecordingController::Environment built) {
    controller = std::make_unique<RecordingController>(std::move(built));
    platform::async::testing::settle();
  }

  template <typename T, typename Work>
  platform::async::DetachedTask<T> run(Work work) {
    auto task = platform::async::DetachedTask<T>::start(std::move(work));
    platform::async::testing::settle();
    return task;
  }

  platform::async::DetachedTask<void> start(bool live = false) {
    return run<void>([this, live] { return controller->startRecording(live); });
  }
  platform::async::DetachedTask<RecordingController::StoppedRecording> stop() {
    return run<RecordingController::StoppedRecording>(
        [this] { return controller->stopRecording(); });
  }

  void advance(std::chrono::milliseconds by) {
    platform::async::testing::advanceAndSettle(clock, by);
  }

  int logCount(const std::string& message) const {
    return static_cast<int>(logs.timesLogged(message));
  }

  platform::testing::TemporaryFolder root;
  platform::clock::VirtualClock clock;
  std::unique_ptr<platform::clock::VirtualClock> ownSuspending;
  platform::store::UserDefaults defaults{root.path() / "defaults.json"};
  platform::desktop::testing::FakeSleepWakeNotifier sleepWake;
  RecordedWedgeRecovery wedges;
  platform::log::ScopedCaptureSink logs;
  FakeRecorderControl* recorder = nullptr;
  FakeTranscriptionService* service = nullptr;
  std::unique_ptr<RecordingController> controller;
};

}  // namespace sayl::testing
