#include "app/recording/recording_controller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>

#include "app/audio/audio_recorder_error.h"
#include "app/common/audio_call_timeout.h"
#include "app/common/testing/finished_task.h"
#include "app/recording/recording_controller_error.h"
#include "app/recording/testing/recording_controller_fixture.h"
#include "app/recording/unfinished_recordings.h"
#include "platform/log/logger.h"

namespace sayl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sayl::testing::endedWith;
using sayl::testing::errorOf;
using sayl::testing::valueOf;

AudioRecorderErrorKind recorderErrorKind(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const AudioRecorderError& recorderError) {
    return recorderError.kind();
  }
}

class RecordingControllerTest : public sayl::testing::RecordingControllerFixture {
 protected:
  void SetUp() override {
    RecordingControllerFixture::SetUp();
    makeController();
  }

  // A recording that runs.
  void startRunning() {
    auto started = start();
    ASSERT_TRUE(started.isFinished());
    ASSERT_FALSE(errorOf(started));
    ASSERT_TRUE(controller->isRecording());
  }
};

TEST_F(RecordingControllerTest, BeforeAnyRecordingTheStatisticsAreEmpty) {
  EXPECT_EQ(controller->lastRecordingInput(), "unknown");
  EXPECT_EQ(controller->lastRecordingPeakRMS(), 0.0f);
  EXPECT_EQ(controller->lastRecordingVoicedSeconds(), 0.0);
  EXPECT_TRUE(controller->lastRecordingCaptureInterruptions().empty());
  EXPECT_FALSE(controller->isRecording());
  EXPECT_FALSE(controller->isStarting());
  EXPECT_EQ(controller->audioMeter(), AudioMeterFrame{});
}

TEST_F(RecordingControllerTest, StartRecordsThePreRollAndRunsTheDurationAndLevel) {
  startRunning();

  EXPECT_EQ(controller->lastStartPreRollSeconds(), 0.25);
  EXPECT_FALSE(controller->isStarting());
  advance(350ms);
  EXPECT_DOUBLE_EQ(controller->recordingDuration(), 0.3);

  const AudioMeterFrame frame{0.5f, 0.8f, 0.6f, 1, 0.128};
  recorder->meter->yield(frame);
  platform::async::testing::settle();
  EXPECT_EQ(controller->audioMeter(), frame);
}

TEST_F(RecordingControllerTest, ASecondStartWhileTheFirstWaitsIsRefused) {
  recorder->startGate.emplace();
  auto first = start();
  ASSERT_TRUE(controller->isStarting());

  auto second = start();

  ASSERT_TRUE(second.isFinished());
  EXPECT_TRUE(endedWith<RecordingControllerError>(second));
  EXPECT_EQ(logCount("startRecording refused: the recorder is already in use"), 1);
  EXPECT_TRUE(controller->isStarting());
  EXPECT_EQ(recorder->starts, 1);

  recorder->startGate->open();
  platform::async::testing::settle();
  ASSERT_TRUE(first.isFinished());
  EXPECT_FALSE(errorOf(first));
  EXPECT_TRUE(controller->isRecording());
}

TEST_F(RecordingControllerTest, RecordingControllerErrorsReadAsTheUserSeesThem) {
  EXPECT_STREQ(RecordingControllerError::modelNotDownloaded(" Whisper \"large\" ").what(),
               "Model \" Whisper \"large\" \" is not downloaded");
  EXPECT_STREQ(RecordingControllerError::noModelSelected().what(),
               "No transcription model selected");
  EXPECT_STREQ(RecordingControllerError::recorderInUse().what(), "Sayl is already recording");
}

struct UnavailableInputCase {
  const char* name;
  bool usableInput;
  bool inputDevice;
  bool secondStartFails;
  // None: the start succeeds.
  std::optional<AudioRecorderErrorKind> error;
  bool wedgeRecovery;
};

// Names the case in test output.
void PrintTo(const UnavailableInputCase& testCase, std::ostream* out) { *out << testCase.name; }

class RecordingControllerUnavailableInputTest
    : public RecordingControllerTest,
      public ::testing::WithParamInterface<UnavailableInputCase> {};

TEST_P(RecordingControllerUnavailableInputTest, RecoversOnceFromAnInputThatIsNotReady) {
  const auto& param = GetParam();
  recorder->startFailures.push_back(
      std::make_exception_ptr(AudioRecorderError::inputFormatUnavailable()));
  if (param.secondStartFails)
    recorder->startFailures.push_back(std::make_exception_ptr(std::runtime_error("second")));
  recorder->usableInput = param.usableInput;
  recorder->inputDevice = param.inputDevice;

  auto started = start();
  advance(6s);

  ASSERT_TRUE(started.isFinished());
  EXPECT_EQ(logCount("Input unavailable while starting recording; attempting recovery"), 1);
  EXPECT_EQ(recorder->tearDowns, std::vector<bool>{false});
  EXPECT_EQ(recorder->usableInputWaits, std::vector<platform::clock::Duration>{6s});
  if (param.error) {
    ASSERT_TRUE(endedWith<AudioRecorderError>(started));
    EXPECT_EQ(recorderErrorKind(errorOf(started)), *param.error);
  } else if (param.secondStartFails) {
    EXPECT_TRUE(endedWith<std::runtime_error>(started));
  } else {
    EXPECT_FALSE(errorOf(started));
  }
  EXPECT_EQ(controller->isRecording(), !param.error && !param.secondStartFails);
  EXPECT_FALSE(controller->isStarting());
  if (param.wedgeRecovery) {
    EXPECT_EQ(wedges.calls, (std::vector<sayl::testing::RecordedWedgeRecovery::Call>{
                                {"audio-input-unavailable-on-record", recorder->diagnostics}}));
  } else {
    EXPECT_TRUE(wedges.calls.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordingControllerUnavailableInputTest,
    ::testing::Values(
        UnavailableInputCase{"UsableInputAppears", true, true, false, std::nullopt, false},
        UnavailableInputCase{"SecondStartFails", true, true, true, std::nullopt, false},
        UnavailableInputCase{"InputStaysUnusable", false, true, false,
                             AudioRecorderErrorKind::failedToStart, true},
        UnavailableInputCase{"NoInputDeviceAtAll", false, false, false,
                             AudioRecorderErrorKind::noMicrophone, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordingControllerTest, NoMicrophoneFromTheRecorderIsPassedOnWithoutRecovery) {
  recorder->startFailures.push_back(std::make_exception_ptr(AudioRecorderError::noMicrophone()));

  auto started = start();

  ASSERT_TRUE(started.isFinished());
  EXPECT_EQ(recorderErrorKind(errorOf(started)), AudioRecorderErrorKind::noMicrophone);
  EXPECT_TRUE(recorder->tearDowns.empty());
  EXPECT_TRUE(wedges.calls.empty());
  EXPECT_FALSE(controller->isStarting());
}

TEST_F(RecordingControllerTest, SleepDuringTheStartCancelsTheNewRecording) {
  recorder->startGate.emplace();
  auto started = start();

  sleepWake.announceWillSleep();
  platform::async::testing::settle();
  recorder->startGate->open();
  platform::async::testing::settle();

  ASSERT_TRUE(started.isFinished());
  EXPECT_EQ(recorderErrorKind(errorOf(started)), AudioRecorderErrorKind::failedToStart);
  EXPECT_EQ(logCount("Sleep or a wake reconcile ended the recorder while it was starting"), 1);
  EXPECT_FALSE(controller->isStarting());
  EXPECT_FALSE(controller->isRecording());
  ASSERT_EQ(recorder->files.size(), 1u);
  EXPECT_FALSE(fs::exists(recorder->files[0]));
}

TEST_F(RecordingControllerTest, StopWhileOnlyStartingHasNoRecording) {
  recorder->startGate.emplace();
  start();

  auto stopped = stop();

  ASSERT_TRUE(stopped.isFinished());
  EXPECT_EQ(recorderErrorKind(errorOf(stopped)), AudioRecorderErrorKind::noActiveRecording);
  EXPECT_EQ(recorder->stops, 0);
  EXPECT_TRUE(controller->isStarting());
}

TEST_F(RecordingControllerTest, StopHandsBackTheFileTheDurationAndTheStatistics) {
  recorder->interruptions = {"device change at 0.5 s"};
  startRunning();
  advance(1050ms);
  ASSERT_DOUBLE_EQ(controller->recordingDuration(), 1.0) << "refreshed every 0.1 s";

  auto stopped = stop();

  const auto result = valueOf(stopped);
  ASSERT_TRUE(result);
  EXPECT_DOUBLE_EQ(result->duration, 1.05) << "from the start time, not the last refresh";
  EXPECT_EQ(result->file, recorder->files[0]);
  EXPECT_TRUE(fs::exists(result->file)) << "the caller owns the file";
  EXPECT_EQ(controller->lastRecordingVoicedSeconds(), 1.5);
  EXPECT_EQ(controller->lastRecordingPeakRMS(), 0.4f);
  EXPECT_EQ(controller->lastRecordingCaptureInterruptions(), recorder->interruptions);
  EXPECT_EQ(controller->lastRecordingInput(), "USB Mic");
  EXPECT_FALSE(controller->isRecording());
  EXPECT_EQ(controller->audioMeter(), AudioMeterFrame{});
  EXPECT_DOUBLE_EQ(controller->recordingDuration(), 1.0) << "kept until the next start";
}

TEST_F(RecordingControllerTest, AFailedStopLeavesThePreviousStatistics) {
  startRunning();
  ASSERT_TRUE(valueOf(stop()));
  recorder->peakRMS = 0.9f;
  recorder->stopFailure = std::make_exception_ptr(std::runtime_error("disk full"));
  startRunning();

  auto stopped = stop();

  EXPECT_TRUE(endedWith<std::runtime_error>(stopped));
  EXPECT_EQ(logCount("stopRecording failed: disk full"), 1);
  EXPECT_EQ(controller->lastRecordingPeakRMS(), 0.4f);
  EXPECT_FALSE(controller->isRecording());
}

TEST_F(RecordingControllerTest, ComparisonClipFollowsTheSetting) {
  const auto clip = RecordingController::comparisonClipURL(applicationSupport());
  ASSERT_EQ(clip, applicationSupport() / "Diagnostics" / "comparison-clip.wav");

  startRunning();
  ASSERT_TRUE(valueOf(stop()));
  EXPECT_FALSE(fs::exists(clip)) << "off by default";

  defaults.set(RecordingController::keepComparisonClipKey, true);
  for (const std::size_t bytes :
       {sayl::testing::kOneSecondBytes, 3 * sayl::testing::kOneSecondBytes}) {
    recorder->recordingBytes = bytes;
    startRunning();
    const auto stopped = valueOf(stop());
    ASSERT_TRUE(stopped);
    EXPECT_EQ(fs::file_size(clip), fs::file_size(stopped->file));
  }
  EXPECT_EQ(fs::status(clip).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(RecordingControllerTest, CancelOfARecorderThatNeverAnswersReturnsAfterTenSeconds) {
  startRunning();
  recorder->cancelGate.emplace();

  auto cancelled = run<void>([this] { return controller->cancelRecordingWithTimeout(); });
  advance(9s);
  EXPECT_FALSE(cancelled.isFinished());
  advance(1s);

  ASSERT_TRUE(cancelled.isFinished());
  EXPECT_FALSE(controller->isRecording());
  EXPECT_EQ(logCount("cancelRecording did not return within 10s"), 1);
  EXPECT_EQ(wedges.calls,
            (std::vector<sayl::testing::RecordedWedgeRecovery::Call>{
                {"audio-call-timeout-cancelRecording", "audio recorder actor unresponsive"}}));
}

TEST_F(RecordingControllerTest, CancelDeletesTheRecording) {
  startRunning();

  auto cancelled = run<void>([this] { return controller->cancelRecordingWithTimeout(); });

  ASSERT_TRUE(cancelled.isFinished());
  EXPECT_FALSE(fs::exists(recorder->files[0]));
  EXPECT_FALSE(controller->isRecording());
  EXPECT_TRUE(wedges.calls.empty());
}

// The dictation pipeline stops under its audio-call limit; a stop that succeeds only after the
// limit has nobody left to own its file, so the file is removed.
TEST_F(RecordingControllerTest, AStopThatSucceedsAfterItsLimitRemovesItsFile) {
  startRunning();
  recorder->stopGate.emplace();
  const platform::log::Logger dictationLog("app.sayl.Sayl", "Dictation");
  const AudioCallWatchdog watchdog{10s, clock, dictationLog, *controller};

  auto stopped = run<RecordingController::StoppedRecording>([this, watchdog] {
    return withAudioCallTimeout(
        watchdog, "stopRecording",
        [](RecordingController::StoppedRecording late) -> QCoro::Task<void> {
          RecordingController::discardAbandonedRecording(late);
          co_return;
        },
        [this] { return controller->stopRecording(); });
  });
  advance(10s);
  ASSERT_TRUE(stopped.isFinished());
  EXPECT_TRUE(fs::exists(recorder->files[0]));

  recorder->stopGate->open();
  platform::async::testing::settle();

  EXPECT_FALSE(fs::exists(recorder->files[0]));
  EXPECT_EQ(wedges.calls.size(), 1u);
  EXPECT_EQ(wedges.calls[0].reason, "audio-call-timeout-stopRecording");
}

TEST_F(RecordingControllerTest, TranscriptionPassesTheServiceResultOrItsError) {
  auto transcribed = run<TranscriptionResult>(
      [this] { return controller->transcribeRecording("/private/rec.wav", {}); });
  EXPECT_EQ(valueOf(transcribed), service->result);
  EXPECT_EQ(service->transcribed, std::vector<fs::path>{"/private/rec.wav"});

  service->transcriptionFailure = std::make_exception_ptr(std::runtime_error("No model"));
  auto failed = run<TranscriptionResult>(
      [this] { return controller->transcribeRecording("/private/rec.wav", {}); });
  EXPECT_TRUE(endedWith<std::runtime_error>(failed));
  EXPECT_EQ(logCount("Transcription failed: No model"), 1);
}

TEST_F(RecordingControllerTest, PrimeCaptureArmsTheRecorder) {
  run<void>([this] { return controller->primeCapture(); });
  EXPECT_EQ(recorder->primes, 1);
}

TEST_F(RecordingControllerTest, SignalsFireOnlyOnRealChanges) {
  int recordingChanges = 0;
  int meterChanges = 0;
  QObject::connect(controller.get(), &RecordingController::isRecordingChanged,
                   [&] { ++recordingChanges; });
  QObject::connect(controller.get(), &RecordingController::audioMeterChanged,
                   [&] { ++meterChanges; });
  startRunning();
  const AudioMeterFrame frame{0.5f, 0.8f, 0.6f, 1, 0.128};

  recorder->meter->yield(frame);
  platform::async::testing::settle();
  recorder->meter->yield(frame);
  platform::async::testing::settle();
  controller->resetRecordingState();
  controller->resetRecordingState();

  EXPECT_EQ(recordingChanges, 2);
  EXPECT_EQ(meterChanges, 2);
}

class RecordingControllerSalvageTest : public sayl::testing::RecordingControllerFixture {};

TEST_F(RecordingControllerSalvageTest, StartUpMovesLeftoverRecordingsIntoUnfinished) {
  sayl::testing::writeUnclosedRecording(temporaryFolder() / "sayl-recording-old.wav",
                                        2 * sayl::testing::kOneSecondBytes);
  auto built = environment();
  built.salvageLeftoverRecordings = true;

  makeController(std::move(built));

  EXPECT_TRUE(
      fs::exists(UnfinishedRecordings::folderURL(applicationSupport()) / "sayl-recording-old.wav"));
  EXPECT_FALSE(fs::exists(temporaryFolder() / "sayl-recording-old.wav"));
}

TEST_F(RecordingControllerSalvageTest, WithoutSalvageLeftoversStay) {
  sayl::testing::writeUnclosedRecording(temporaryFolder() / "sayl-recording-old.wav",
                                        2 * sayl::testing::kOneSecondBytes);

  makeController();

  EXPECT_TRUE(fs::exists(temporaryFolder() / "sayl-recording-old.wav"));
}

}  // namespace
}  // namespace sayl
