// The recording controller over the application's real recorder, on a fake sound server that
// delivers a tone on virtual time.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/audio/audio_recorder.h"
#include "app/audio/audio_recorder_error.h"
#include "app/common/testing/finished_task.h"
#include "app/recording/audio_recorder_control.h"
#include "app/recording/recording_controller.h"
#include "app/recording/testing/fake_transcription_service.h"
#include "app/recording/testing/recording_controller_fixture.h"
#include "app/recording/unfinished_recordings.h"
#include "platform/async/detached_task.h"
#include "platform/async/testing/virtual_time.h"
#include "platform/audio/testing/fake_audio_system.h"
#include "platform/clock/virtual_clock.h"
#include "platform/desktop/testing/fake_sleep_wake_notifier.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/temporary_folder.h"

namespace sayl {
namespace {

namespace fs = std::filesystem;
using platform::async::DetachedTask;
using platform::audio::testing::FakeAudioSystem;

class RecordingControllerWithRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(temporaryFolder()); }

  void TearDown() override {
    if (controller) sync();
    controller.reset();
  }

  fs::path temporaryFolder() const { return root.path() / "tmp"; }
  fs::path applicationSupport() const { return root.path() / "data"; }
  fs::path unfinished() const { return UnfinishedRecordings::folderURL(applicationSupport()); }

  void addMicrophone() {
    const auto id = audio.addDevice({.uid = "usb", .name = "USB Mic", .inputChannels = 1});
    audio.setSignal(id, FakeAudioSystem::sine(440, 48000, 0.5f));
    audio.setDefaultDevice(platform::audio::DeviceScope::input, id);
  }

  void makeController(bool salvage = false) {
    auto recorder = std::make_unique<AudioRecorder>(AudioRecorder::Environment{
        .audio = audio,
        .defaults = defaults,
        .clock = clock,
        .recordingsFolder = temporaryFolder(),
        .recordPermission = [] { return true; },
        .recordingSamples = {},
    });
    controller = std::make_unique<RecordingController>(RecordingController::Environment{
        .recorder = std::make_unique<AudioRecorderControl>(std::move(recorder)),
        .transcriptionService = std::make_unique<sayl::testing::FakeTranscriptionService>(),
        .wedgeRecovery = wedges,
        .sleepWake = sleepWake,
        .defaults = defaults,
        .continuousClock = clock,
        .suspendingClock = clock,
        .applicationSupport = applicationSupport(),
        .temporaryFolder = temporaryFolder(),
        .salvageLeftoverRecordings = salvage,
    });
    sync();
  }

  // Lets the recorder's queued work and what it hands back to this thread run.
  void sync() {
    for (int round = 0; round < 4; ++round) {
      auto barrier = DetachedTask<bool>::start(
          [this] { return controller->audioRecorder().hasActiveWriter(); });
      while (!barrier.isFinished()) {
        platform::async::testing::settle();
        std::this_thread::sleep_for(std::chrono::microseconds(20));
      }
    }
    platform::async::testing::settle();
  }

  void advance(double seconds) {
    for (double moved = 0; moved < seconds - 1e-9; moved += 0.005) {
      clock.advance(platform::clock::seconds(0.005));
      sync();
    }
  }

  template <typename T, typename Work>
  DetachedTask<T> run(Work work) {
    auto task = DetachedTask<T>::start(std::move(work));
    for (int spins = 0; spins < 200 && !task.isFinished(); ++spins) advance(0.005);
    return task;
  }

  platform::testing::TemporaryFolder root;
  platform::clock::VirtualClock clock;
  FakeAudioSystem audio{&clock};
  platform::store::UserDefaults defaults{root.path() / "defaults.json"};
  platform::desktop::testing::FakeSleepWakeNotifier sleepWake;
  sayl::testing::RecordedWedgeRecovery wedges;
  std::unique_ptr<RecordingController> controller;
};

TEST_F(RecordingControllerWithRecorderTest, ARecordingStopsIntoAFileWithItsStatistics) {
  addMicrophone();
  makeController();

  auto started = run<void>([this] { return controller->startRecording(false); });
  ASSERT_TRUE(started.isFinished());
  ASSERT_FALSE(sayl::testing::errorOf(started));
  advance(1.5);
  auto stopped =
      run<RecordingController::StoppedRecording>([this] { return controller->stopRecording(); });

  const auto recording = sayl::testing::valueOf(stopped);
  ASSERT_TRUE(recording);
  const auto seconds = UnfinishedRecordings::audioDuration(recording->file);
  ASSERT_TRUE(seconds);
  EXPECT_NEAR(*seconds, 1.5, 0.3);
  EXPECT_GT(controller->lastRecordingPeakRMS(), 0.0f);
  EXPECT_EQ(controller->lastRecordingInput(), "USB Mic");
}

// A recording that runs at sleep is kept among the unfinished recordings, and the next launch
// finds it there.
TEST_F(RecordingControllerWithRecorderTest, ARecordingRunningAtSleepIsKeptForLater) {
  addMicrophone();
  makeController();
  auto started = run<void>([this] { return controller->startRecording(false); });
  ASSERT_FALSE(sayl::testing::errorOf(started));
  advance(2.0);

  sleepWake.announceWillSleep();
  advance(0.5);

  EXPECT_FALSE(controller->isRecording());
  const auto kept = UnfinishedRecordings::list(unfinished());
  ASSERT_EQ(kept.size(), 1u);
  const auto seconds = UnfinishedRecordings::audioDuration(kept[0].url);
  ASSERT_TRUE(seconds);
  EXPECT_GT(*seconds, 1.5);
  EXPECT_FALSE(sleepWake.isSleepHeldBack());
}

TEST_F(RecordingControllerWithRecorderTest,
       WithoutAnyInputDeviceTheStartSaysSoAndNothingRelaunches) {
  makeController();

  auto started = run<void>([this] { return controller->startRecording(false); });
  for (int second = 0; second < 10 && !started.isFinished(); ++second) advance(1.0);

  ASSERT_TRUE(started.isFinished());
  ASSERT_TRUE(sayl::testing::endedWith<AudioRecorderError>(started));
  try {
    std::rethrow_exception(sayl::testing::errorOf(started));
  } catch (const AudioRecorderError& error) {
    EXPECT_EQ(error.kind(), AudioRecorderErrorKind::noMicrophone);
  }
  EXPECT_TRUE(wedges.calls.empty());
  EXPECT_FALSE(controller->isStarting());
}

// A process that ends with a recording running leaves its file behind; the next launch salvages
// it into the unfinished recordings.
TEST_F(RecordingControllerWithRecorderTest, TheNextLaunchSalvagesARecordingLeftBehind) {
  addMicrophone();
  makeController();
  auto started = run<void>([this] { return controller->startRecording(false); });
  ASSERT_FALSE(sayl::testing::errorOf(started));
  advance(1.5);
  controller.reset();
  ASSERT_TRUE(UnfinishedRecordings::list(unfinished()).empty());

  makeController(/*salvage=*/true);

  const auto kept = UnfinishedRecordings::list(unfinished());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept[0].url.filename().string().starts_with("sayl-recording-"));
  const auto seconds = UnfinishedRecordings::audioDuration(kept[0].url);
  ASSERT_TRUE(seconds);
  EXPECT_GT(*seconds, 1.0);
}

}  // namespace
}  // namespace sayl
