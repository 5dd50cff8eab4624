#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "app/audio/audio_recorder_error.h"
#include "app/dictation/dictation_coordinator.h"
#include "app/dictation/testing/coordinator_fixture.h"
#include "app/settings/hot_key.h"

namespace sayl {
namespace {

using Status = DictationIndicatorStatus;
using Sound = DictationSound;

class DictationCoordinatorStopTest : public testing::CoordinatorFixture {
 protected:
  void SetUp() override {
    CoordinatorFixture::SetUp();
    // The speech gate hears speech, so a kept recording goes on to transcription.
    service->speech = SpeechDetection{0.9f, 10, 10};
    service->loaded = TranscriptionModel{"parakeet-tdt-0.6b-v2", TranscriptionProvider::corvane};
    makeCoordinator();
  }

  // A hot-key recording held for `held`, then released.
  void dictate(std::chrono::milliseconds held) {
    send({DictationEvent::start});
    ASSERT_TRUE(coordinator->hotkeySessionActive());
    advance(held);
    send({DictationEvent::stop});
  }

  std::filesystem::path firstRecording() const { return recorder->files.at(0); }
};

struct PressCase {
  std::string name;
  bool hotkeyHasKey;
  double minimumKeyTime;
  int heldMilliseconds;
  bool processed;

  friend void PrintTo(const PressCase& c, std::ostream* out) { *out << c.name; }
};

class DictationCoordinatorPressTest : public DictationCoordinatorStopTest,
                                      public ::testing::WithParamInterface<PressCase> {};

TEST_P(DictationCoordinatorPressTest, ShortModifierOnlyPressesAreThrownAwaySilently) {
  const auto& c = GetParam();
  if (c.hotkeyHasKey) {
    settings.setHotkey(HotKey{
        KeyboardKey::a, Modifiers{Modifier{Modifier::Kind::command, Modifier::Side::either}}});
  }
  settings.setMinimumKeyTime(c.minimumKeyTime);

  dictate(std::chrono::milliseconds(c.heldMilliseconds));

  EXPECT_FALSE(coordinator->hotkeySessionActive());
  EXPECT_FALSE(coordinator->recordingStartTime().has_value());
  EXPECT_FALSE(coordinator->speechGateWindow().has_value());
  if (c.processed) {
    EXPECT_EQ(recorder->stops, 1);
    EXPECT_EQ(coordinator->work().lastID(), 1) << "a dictation claim was taken";
    EXPECT_EQ(sounds.sounds().at(1), Sound::stop);
    EXPECT_EQ(service->transcribed.size(), 1u);
  } else {
    EXPECT_EQ(recorder->stops, 0);
    EXPECT_EQ(recorder->cancels, 1);
    EXPECT_FALSE(std::filesystem::exists(firstRecording()));
    EXPECT_EQ(coordinator->indicatorStatus(), Status::hidden);
    EXPECT_EQ(sounds.sounds(), std::vector<Sound>{Sound::start}) << "no sound of its own";
    EXPECT_EQ(coordinator->work().lastID(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DictationCoordinatorPressTest,
    ::testing::Values(PressCase{"ModifierHeldBelowTheFloor", false, 0.2, 250, false},
                      PressCase{"ModifierHeldToTheFloor", false, 0.2, 300, true},
                      PressCase{"ModifierBelowALongerMinimum", false, 0.5, 400, false},
                      PressCase{"ModifierPastALongerMinimum", false, 0.5, 500, true},
                      PressCase{"KeyHeldBriefly", true, 0.2, 50, true}),
    [](const auto& info) { return info.param.name; });

TEST_F(DictationCoordinatorStopTest, KeptRecordingGoesToProcessingUnderAClaim) {
  recorder->stopGate.emplace();
  send({DictationEvent::start});
  after(1);
  send({DictationEvent::stop});
  // The claim is taken before the recorder is asked to stop.
  EXPECT_EQ(coordinator->processingClaim(), std::optional<WorkLedger::ClaimID>(1));
  EXPECT_EQ(coordinator->work().claims().size(), 1u);

  recorder->stopGate->open();
  platform::async::testing::settle();
  EXPECT_TRUE(coordinator->processingTask().has_value());
  EXPECT_EQ(service->transcribed, std::vector<std::filesystem::path>{firstRecording()});
  ASSERT_EQ(service->speechChecks.size(), 1u);
  EXPECT_EQ(service->speechChecks.at(0).second, (SecondsRange{0.25, 0.9}))
      << "the start sound's window goes with the recording";
}

TEST_F(DictationCoordinatorStopTest, StopDuringANoteRecordingLeavesItAlone) {
  start();  // a main-window recording, no hot-key session
  send({DictationEvent::stop});

  EXPECT_TRUE(controller->isRecording());
  EXPECT_EQ(recorder->stops, 0);
  EXPECT_EQ(recorder->cancels, 0);
  EXPECT_FALSE(logged("Clearing a hotkey session with nothing recording behind it"));
}

TEST_F(DictationCoordinatorStopTest, RecorderStopFailureShowsTheFailureAndReleasesTheClaim) {
  recorder->stopFailure = std::make_exception_ptr(AudioRecorderError::noActiveRecording());
  dictate(std::chrono::seconds(1));

  EXPECT_TRUE(logged("Stopping the recording failed: " +
                     std::string(AudioRecorderError::noActiveRecording().what())));
  EXPECT_EQ(sounds.sounds(), (std::vector<Sound>{Sound::start, Sound::cancel}));
  EXPECT_EQ(coordinator->indicatorStatus(), Status::failed);
  EXPECT_TRUE(coordinator->work().claims().empty());
  EXPECT_FALSE(coordinator->processingClaim().has_value());
  EXPECT_TRUE(service->transcribed.empty());
}

TEST_F(DictationCoordinatorStopTest, StopThatAnswersAfterTheLimitIsNotProcessedAndLeavesNoFile) {
  recorder->stopGate.emplace();
  dictate(std::chrono::seconds(1));
  after(10);

  EXPECT_TRUE(logged("stopRecording did not return within 10s"));
  EXPECT_EQ(coordinator->indicatorStatus(), Status::failed);
  EXPECT_TRUE(coordinator->work().claims().empty()) << "a new dictation may start at once";

  recorder->stopGate->open();
  platform::async::testing::settle();
  EXPECT_TRUE(service->transcribed.empty());
  EXPECT_FALSE(std::filesystem::exists(firstRecording()))
      << "nobody owns the late recording; it must not stay behind";
}

TEST_F(DictationCoordinatorStopTest, CancelDuringTranscriptionAbortsItBeforeThePaste) {
  service->transcriptionGate.emplace();
  dictate(std::chrono::seconds(1));
  ASSERT_EQ(service->transcribed.size(), 1u);
  const int cancelsBefore = recorder->cancels;

  send({DictationEvent::cancel});
  EXPECT_EQ(coordinator->indicatorStatus(), Status::hidden);
  EXPECT_FALSE(coordinator->processingClaim().has_value());
  EXPECT_TRUE(coordinator->work().claims().empty());
  EXPECT_EQ(sounds.sounds().back(), Sound::cancel);
  EXPECT_EQ(recorder->cancels, cancelsBefore) << "the recorder is not called";

  service->transcriptionGate->trySet();
  after(1);
  EXPECT_TRUE(paste.pastes.empty());
}

TEST_F(DictationCoordinatorStopTest, CancelSentDuringTheStopAbortsTheProcessingAfterIt) {
  recorder->stopGate.emplace();
  service->transcriptionGate.emplace();
  send({DictationEvent::start});
  after(1);
  send({DictationEvent::stop, DictationEvent::cancel});
  EXPECT_EQ(coordinator->processingClaim(), std::optional<WorkLedger::ClaimID>(1))
      << "the cancel waits for the stop";

  recorder->stopGate->open();
  platform::async::testing::settle();
  EXPECT_EQ(sounds.sounds(), (std::vector<Sound>{Sound::start, Sound::stop, Sound::cancel}));
  EXPECT_TRUE(coordinator->work().claims().empty());
  EXPECT_EQ(coordinator->indicatorStatus(), Status::hidden);

  service->transcriptionGate->trySet();
  after(1);
  EXPECT_TRUE(paste.pastes.empty());
}

struct CancelCase {
  std::string name;
  DictationEvent event;
  bool sound;

  friend void PrintTo(const CancelCase& c, std::ostream* out) { *out << c.name; }
};

class DictationCoordinatorCancelTest : public DictationCoordinatorStopTest,
                                       public ::testing::WithParamInterface<CancelCase> {};

TEST_P(DictationCoordinatorCancelTest, CancelDuringRecordingThrowsItAway) {
  send({DictationEvent::start});
  send({GetParam().event});

  EXPECT_FALSE(coordinator->hotkeySessionActive());
  EXPECT_EQ(coordinator->indicatorStatus(), Status::hidden);
  EXPECT_EQ(recorder->cancels, 1);
  EXPECT_FALSE(std::filesystem::exists(firstRecording()));
  EXPECT_EQ(sounds.sounds().back() == Sound::cancel, GetParam().sound);
}

TEST_P(DictationCoordinatorCancelTest, CancelWithNothingRunningDoesNothing) {
  const auto generation = coordinator->liveSessionGeneration();
  send({GetParam().event});

  EXPECT_TRUE(sounds.played.empty());
  EXPECT_EQ(recorder->cancels, 0);
  EXPECT_EQ(coordinator->liveSessionGeneration(), generation);
}

INSTANTIATE_TEST_SUITE_P(Cases, DictationCoordinatorCancelTest,
                         ::testing::Values(CancelCase{"Cancel", DictationEvent::cancel, true},
                                           CancelCase{"Discard", DictationEvent::discard, false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(DictationCoordinatorStopTest, CancelHidesAFailureAtOnce) {
  coordinator->showFailure(false);
  const auto hide = *coordinator->failureHideTask();
  send({DictationEvent::cancel});

  EXPECT_EQ(coordinator->indicatorStatus(), Status::hidden);
  EXPECT_TRUE(hide.isCancelled());
  EXPECT_EQ(sounds.sounds(), std::vector<Sound>{Sound::cancel});
}

TEST_F(DictationCoordinatorStopTest, StaleSessionIsClearedWithoutHidingOtherStates) {
  const std::string stale = "Clearing a hotkey session with nothing recording behind it";
  for (const auto& [status, after] :
       {std::pair{Status::recording, Status::hidden}, std::pair{Status::failed, Status::failed},
        std::pair{Status::transcribing, Status::transcribing}}) {
    coordinator->setHotkeySessionActive(true);
    coordinator->setRecordingStartTime(clock.now());
    coordinator->setIndicatorStatus(status);
    const auto generation = coordinator->liveSessionGeneration();

    coordinator->clearStaleHotkeySession();

    EXPECT_FALSE(coordinator->hotkeySessionActive());
    EXPECT_FALSE(coordinator->recordingStartTime().has_value());
    EXPECT_EQ(coordinator->liveSessionGeneration(), generation + 1) << "the live session goes";
    EXPECT_EQ(coordinator->indicatorStatus(), after);
  }
  EXPECT_EQ(logCount(stale), 3);
}

}  // namespace
}  // namespace sayl
