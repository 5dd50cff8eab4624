#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/audio/audio_recorder_error.h"
#include "app/dictation/dictation_coordinator.h"
#include "app/dictation/testing/coordinator_fixture.h"

namespace sayl {
namespace {

using Status = DictationIndicatorStatus;
using Sound = DictationSound;
using platform::desktop::RecordPermission;

class DictationCoordinatorStartTest : public testing::CoordinatorFixture {
 protected:
  void SetUp() override {
    CoordinatorFixture::SetUp();
    makeCoordinator();
  }

  // The start sound's stretch in the file with the fake recorder's pre-roll of 0.25 s.
  static SecondsRange windowFor(double audible) { return {0.25, 0.25 + audible + 0.25}; }
};

// The refusals in the order they are checked.
enum class Refusal {
  noteRecording,
  stillProcessing,
  microphoneDenied,
  noSoundServer,
  microphoneUndecided,
  noModel,
  modelNotDownloaded
};

struct RefusalCase {
  std::string name;
  Refusal refusal;
  std::string message;
  platform::log::Level level;
  // What the indicator tells the user, with the cancel sound, where the user can act; the other
  // refusals only beep.
  std::optional<DictationFailure> shown = std::nullopt;

  friend void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }
};

class DictationCoordinatorRefusalTest : public DictationCoordinatorStartTest,
                                        public ::testing::WithParamInterface<RefusalCase> {
 protected:
  // Brings about the refusal and breaks every later check too, so the message shows which
  // check comes first.
  void arrange(Refusal refusal) {
    switch (refusal) {
      case Refusal::noteRecording:
        start();
        [[fallthrough]];
      case Refusal::stillProcessing:
        coordinator->ledger().claim(WorkLedger::Work::dictation);
        [[fallthrough]];
      case Refusal::microphoneDenied:
        microphone.setPermission(RecordPermission::denied);
        models.selection.selected.reset();
        break;
      case Refusal::noSoundServer:
        microphone.setSoundServerReachable(false);
        microphone.setPermission(RecordPermission::denied);
        models.selection.selected.reset();
        break;
      case Refusal::microphoneUndecided:
        microphone.setPermission(RecordPermission::undetermined);
        break;
      case Refusal::noModel:
        models.selection.selected.reset();
        break;
      case Refusal::modelNotDownloaded:
        models.select("nemotron-streaming", /*downloaded=*/false);
        break;
    }
  }
};

TEST_P(DictationCoordinatorRefusalTest, RefusesWithTheAlertOrTheReasonAndChangesNothing) {
  arrange(GetParam().refusal);
  const int startsBefore = recorder->starts;
  const int cancelsBefore = recorder->cancels;

  send({DictationEvent::start});

  EXPECT_TRUE(logged(GetParam().message)) << GetParam().message;
  const auto records = logs.records();
  const auto found = std::find_if(records.begin(), records.end(), [&](const auto& record) {
    return record.message == GetParam().message;
  });
  ASSERT_NE(found, records.end());
  EXPECT_EQ(found->level, GetParam().level);
  EXPECT_EQ(recorder->starts, startsBefore) << "no recording call";
  EXPECT_EQ(recorder->cancels, cancelsBefore) << "a running note recording is untouched";
  EXPECT_FALSE(coordinator->hotkeySessionActive());
  EXPECT_FALSE(coordinator->recordingStartTime().has_value());
  if (const auto shown = GetParam().shown) {
    EXPECT_EQ(alert.playCount(), 0);
    EXPECT_EQ(sounds.sounds(), std::vector<Sound>{Sound::cancel});
    EXPECT_EQ(coordinator->indicatorStatus(), Status::failed);
    EXPECT_EQ(coordinator->indicatorFailure(), *shown);
    // Long enough to read, then gone.
    after(1.5);
    EXPECT_EQ(coordinator->indicatorStatus(), Status::failed);
    after(1.5);
    EXPECT_EQ(coordinator->indicatorStatus(), Status::hidden);
  } else {
    EXPECT_EQ(alert.playCount(), 1);
    EXPECT_EQ(coordinator->indicatorStatus(), Status::hidden);
    EXPECT_TRUE(sounds.played.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    InOrder, DictationCoordinatorRefusalTest,
    ::testing::Values(RefusalCase{"NoteRecording", Refusal::noteRecording,
                                  "Hotkey start refused: a main-window recording is active",
                                  platform::log::Level::notice},
                      RefusalCase{"StillProcessing", Refusal::stillProcessing,
                                  "Hotkey start refused: still processing (dictation#1)",
                                  platform::log::Level::notice},
                      RefusalCase{"MicrophoneDenied", Refusal::microphoneDenied,
                                  "No microphone found; dictation unavailable",
                                  platform::log::Level::error, DictationFailure::noMicrophone},
                      RefusalCase{"NoSoundServer", Refusal::noSoundServer,
                                  "No sound server; dictation unavailable",
                                  platform::log::Level::error, DictationFailure::noSoundServer},
                      RefusalCase{"MicrophoneUndecidedAndStillUnknown",
                                  Refusal::microphoneUndecided,
                                  "No microphone found; dictation unavailable",
                                  platform::log::Level::error, DictationFailure::noMicrophone},
                      RefusalCase{"NoModel", Refusal::noModel,
                                  "No downloaded model selected; dictation unavailable",
                                  platform::log::Level::error, DictationFailure::noModel},
                      RefusalCase{"ModelNotDownloaded", Refusal::modelNotDownloaded,
                                  "No downloaded model selected; dictation unavailable",
                                  platform::log::Level::error, DictationFailure::noModel}),
    [](const auto& info) { return info.param.name; });

TEST_F(DictationCoordinatorStartTest, StartRecordsIntoTheFrontmostApplication) {
  send({DictationEvent::start});

  EXPECT_TRUE(coordinator->hotkeySessionActive());
  EXPECT_FALSE(coordinator->hotkeyStartInFlight());
  EXPECT_EQ(coordinator->indicatorStatus(), Status::recording);
  EXPECT_EQ(coordinator->dictationTargetPID(), frontmostPid);
  EXPECT_EQ(coordinator->recordingStartTime(), clock.now());
  EXPECT_EQ(coordinator->speechGateWindow(), windowFor(0.4));
  EXPECT_EQ(sounds.sounds(), std::vector<Sound>{Sound::start});
  EXPECT_EQ(alert.playCount(), 0);
  EXPECT_TRUE(controller->isRecording());
}

TEST_F(DictationCoordinatorStartTest, StartWithNoFrontmostApplicationGoesAhead) {
  workspace.setFrontmost(std::nullopt);
  send({DictationEvent::start});

  EXPECT_TRUE(coordinator->hotkeySessionActive());
  EXPECT_EQ(coordinator->dictationTargetPID(), std::nullopt);
}

TEST_F(DictationCoordinatorStartTest, OnlyALiveCapableModelOpensALiveSession) {
  const struct {
    const char* model;
    TranscriptionProvider provider;
    bool live;
  } cases[] = {
      {"parakeet-tdt-0.6b-v2", TranscriptionProvider::corvane, false},
      {"cohere-transcribe", TranscriptionProvider::corvane, false},
      {"openai_whisper-base", TranscriptionProvider::larkspur, false},
      {"nemotron-streaming", TranscriptionProvider::corvane, true},
      {"nemotron-multilingual-streaming", TranscriptionProvider::corvane, true},
      {"parakeet-unified-en-0.6b", TranscriptionProvider::corvane, true},
  };
  for (const auto& c : cases) {
    models.select(c.model, /*downloaded=*/true, c.provider);
    const auto generation = coordinator->liveSessionGeneration();
    send({DictationEvent::start});
    ASSERT_TRUE(coordinator->hotkeySessionActive()) << c.model;
    EXPECT_EQ(coordinator->liveSessionGeneration() > generation, c.live) << c.model;
    send({DictationEvent::cancel});
  }
}

struct GateWindowCase {
  std::string name;
  bool isRestart;
  bool soundEffects;
  double audible;
  bool audibleNeverAnswers;
  std::optional<SecondsRange> window;
  bool startSound;

  friend void PrintTo(const GateWindowCase& c, std::ostream* out) { *out << c.name; }
};

class DictationCoordinatorGateWindowTest : public DictationCoordinatorStartTest,
                                           public ::testing::WithParamInterface<GateWindowCase> {};

TEST_P(DictationCoordinatorGateWindowTest, StartSoundSetsTheSpeechGateWindow) {
  const auto& c = GetParam();
  settings.setSoundEffectsEnabled(c.soundEffects);
  sounds.audibleSeconds = c.audible;
  if (c.audibleNeverAnswers) sounds.audibleDurationGate.emplace();

  send({c.isRestart ? DictationEvent::restart : DictationEvent::start});
  if (c.audibleNeverAnswers) {
    EXPECT_TRUE(coordinator->hotkeyStartInFlight()) << "waits at most 1 s for the length";
    after(1);
  }

  EXPECT_TRUE(coordinator->hotkeySessionActive());
  EXPECT_FALSE(coordinator->hotkeyStartInFlight());
  EXPECT_EQ(coordinator->speechGateWindow(), c.window);
  EXPECT_EQ(!sounds.played.empty(), c.startSound);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DictationCoordinatorGateWindowTest,
    ::testing::Values(
        GateWindowCase{"FirstPress", false, true, 0.4, false, SecondsRange{0.25, 0.9}, true},
        GateWindowCase{"SilentSound", false, true, 0, false, SecondsRange{0.25, 0.5}, true},
        GateWindowCase{"LengthNeverAnswers", false, true, 0.4, true, SecondsRange{0.25, 0.5}, true},
        GateWindowCase{"SoundEffectsOff", false, false, 0.4, false, std::nullopt, false},
        GateWindowCase{"Restart", true, true, 0.4, false, std::nullopt, false}),
    [](const auto& info) { return info.param.name; });

struct RecorderFailureCase {
  const char* name;
  AudioRecorderError error;
  DictationFailure shown;
  double shownSeconds;
  // The sound server went away after the microphone was looked for.
  bool soundServerGone = false;

  friend void PrintTo(const RecorderFailureCase& c, std::ostream* out) { *out << c.name; }
};

class DictationCoordinatorRecorderFailureTest
    : public DictationCoordinatorStartTest,
      public ::testing::WithParamInterface<RecorderFailureCase> {};

TEST_P(DictationCoordinatorRecorderFailureTest, ShowsTheFailureWithoutTheAlert) {
  recorder->startFailures.push_back(std::make_exception_ptr(GetParam().error));
  if (GetParam().soundServerGone) {
    microphone.setSoundServerReachable(false);
    microphone.setPermission(RecordPermission::granted);
  }
  send({DictationEvent::start});

  EXPECT_TRUE(logged("Failed to start recording: " + std::string(GetParam().error.what())));
  EXPECT_EQ(alert.playCount(), 0);
  EXPECT_EQ(sounds.sounds(), std::vector<Sound>{Sound::cancel});
  EXPECT_EQ(coordinator->indicatorStatus(), Status::failed);
  EXPECT_EQ(coordinator->indicatorFailure(), GetParam().shown);
  EXPECT_FALSE(coordinator->recordingStartTime().has_value());
  EXPECT_FALSE(coordinator->hotkeyStartInFlight());
  EXPECT_FALSE(coordinator->hotkeySessionActive());

  after(GetParam().shownSeconds);
  EXPECT_EQ(coordinator->indicatorStatus(), Status::hidden);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, DictationCoordinatorRecorderFailureTest,
    ::testing::Values(RecorderFailureCase{"FailedToStart", AudioRecorderError::failedToStart(),
                                          DictationFailure::nothingPasted, 1.4},
                      RecorderFailureCase{"NoMicrophone", AudioRecorderError::noMicrophone(),
                                          DictationFailure::noMicrophone, 3.0},
                      RecorderFailureCase{"NoMicrophoneForTheSoundServerWentAway",
                                          AudioRecorderError::noMicrophone(),
                                          DictationFailure::noSoundServer, 3.0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DictationCoordinatorStartTest, StartThatAnswersAfterTheLimitIsUndone) {
  recorder->startGate.emplace();
  send({DictationEvent::start});
  EXPECT_TRUE(coordinator->hotkeyStartInFlight());

  after(10);
  EXPECT_TRUE(logged("startRecording did not return within 10s"));
  EXPECT_EQ(coordinator->indicatorStatus(), Status::failed);
  EXPECT_FALSE(coordinator->hotkeyStartInFlight());
  EXPECT_FALSE(coordinator->hotkeySessionActive());

  after(2);
  recorder->startGate->open();
  platform::async::testing::settle();
  EXPECT_EQ(recorder->cancels, 1) << "the late recording is cancelled";
  ASSERT_EQ(recorder->files.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(recorder->files.at(0)));
}

TEST_F(DictationCoordinatorStartTest, UnderATestHarnessNoSoundPlays) {
  runningTests = true;
  makeCoordinator();
  microphone.setPermission(RecordPermission::denied);
  send({DictationEvent::start});
  EXPECT_TRUE(logged("No microphone found; dictation unavailable"));
  EXPECT_EQ(alert.playCount(), 0);

  microphone.setPermission(RecordPermission::granted);
  send({DictationEvent::start});
  EXPECT_TRUE(coordinator->hotkeySessionActive());
  EXPECT_TRUE(sounds.played.empty());
  EXPECT_TRUE(sounds.warmUps.empty());
}

TEST_F(DictationCoordinatorStartTest, StartCancelsARescueInProgress) {
  platform::async::OneShot<void> never;
  coordinator->setRescueAttempt(
      platform::async::DetachedTask<DictationCoordinator::RescueTranscription>::start(
          [never]() -> QCoro::Task<DictationCoordinator::RescueTranscription> {
            co_await never.value();
            co_return DictationCoordinator::RescueTranscription{};
          }));
  send({DictationEvent::start});
  EXPECT_TRUE(coordinator->rescueAttempt()->isCancelled());
  never.trySet();
}

struct RestartCase {
  std::string name;
  std::optional<double> workEndsAfter;  // none: the ledger is empty at the restart
  bool starts;
  bool logsWait;

  friend void PrintTo(const RestartCase& c, std::ostream* out) { *out << c.name; }
};

class DictationCoordinatorRestartTest : public DictationCoordinatorStartTest,
                                        public ::testing::WithParamInterface<RestartCase> {};

TEST_P(DictationCoordinatorRestartTest, RestartWaitsUpToASecondForTheFirstTapsWork) {
  const auto& c = GetParam();
  std::optional<WorkLedger::ClaimID> claim;
  if (c.workEndsAfter) claim = coordinator->ledger().claim(WorkLedger::Work::dictation);

  send({DictationEvent::restart});
  if (c.workEndsAfter) {
    EXPECT_EQ(recorder->starts, 0);
    after(*c.workEndsAfter);
    coordinator->ledger().release(*claim);
    after(1);
  }

  EXPECT_EQ(coordinator->hotkeySessionActive(), c.starts);
  EXPECT_EQ(alert.playCount(), c.starts ? 0 : 1);
  EXPECT_EQ(logged("Double-tap restart refused: previous dictation still processing"), !c.starts);
  const auto records = logs.records();
  const bool waitLogged = std::any_of(records.begin(), records.end(), [](const auto& record) {
    return record.message.starts_with("Double-tap restart waited ");
  });
  EXPECT_EQ(waitLogged, c.logsWait);
}

INSTANTIATE_TEST_SUITE_P(Cases, DictationCoordinatorRestartTest,
                         ::testing::Values(RestartCase{"EmptyLedger", std::nullopt, true, false},
                                           RestartCase{"WorkEndsWithinTheSecond", 0.3, true, true},
                                           RestartCase{"WorkOutlastsTheSecond", 1.2, false, true}),
                         [](const auto& info) { return info.param.name; });

TEST_F(DictationCoordinatorStartTest, RestartLogsTheTimeItWaited) {
  const auto claim = coordinator->ledger().claim(WorkLedger::Work::note);
  send({DictationEvent::restart});
  after(0.3);
  coordinator->ledger().release(claim);
  after(0.05);

  EXPECT_TRUE(logged("Double-tap restart waited 0.35 seconds for the first tap's processing") ||
              logged("Double-tap restart waited 0.3 seconds for the first tap's processing"));
  EXPECT_TRUE(coordinator->hotkeySessionActive());
}

}  // namespace
}  // namespace sayl
