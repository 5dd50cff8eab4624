#include <exception>

#include "app/audio/audio_recorder_error.h"
#include "app/common/audio_call_timeout.h"
#include "app/common/await_with_timeout.h"
#include "app/dictation/claimed_work.h"
#include "app/dictation/dictation_coordinator.h"
#include "app/dictation/dictation_model_source.h"
#include "app/dictation/duration_text.h"
#include "app/dictation/feedback_sounds.h"
#include "app/dictation/microphone_access.h"
#include "app/recording/recording_controller.h"
#include "app/settings/settings_manager.h"
#include "platform/desktop/alert_sound.h"
#include "platform/desktop/microphone_permission.h"
#include "platform/desktop/workspace.h"
#include "platform/log/logger.h"

namespace sayl {

namespace {

// How long a restart waits for the first tap's work to end.
constexpr platform::clock::Duration restartWait = std::chrono::seconds(1);
// How long the start may wait to learn the start sound's length.
constexpr platform::clock::Duration audibleDurationLimit = std::chrono::seconds(1);
// The start sound's tail may still ring in the room after its audible end.
constexpr double startSoundTailSeconds = 0.25;

// A recorder that found no input device at all says so, and whether that is because nothing
// answers for the devices; any other failure has no more to say.
DictationFailure startFailureReason(const std::exception_ptr& failure, bool soundServerReachable) {
  try {
    std::rethrow_exception(failure);
  } catch (const AudioRecorderError& error) {
    if (error.kind() == AudioRecorderErrorKind::noMicrophone) {
      return soundServerReachable ? DictationFailure::noMicrophone
                                  : DictationFailure::noSoundServer;
    }
  } catch (...) {
  }
  return DictationFailure::nothingPasted;
}

}  // namespace

void DictationCoordinator::refuseStart(platform::log::Level level, const std::string& message,
                                       std::optional<DictationFailure> reason) {
  log().log(level, "%{public}s", message);
  if (reason) {
    showFailure(true, *reason);
  } else if (!platform_.isRunningTests) {
    platform_.alertSound.play();
  }
}

QCoro::Task<void> DictationCoordinator::handleHotkeyStart(bool isRestart) {
  // The background rescue of an abandoned recording gives way to the user's new dictation.
  if (rescueAttempt_) rescueAttempt_->cancel();
  clearStaleHotkeySession();

  if (recordingController_.isRecording() || recordingController_.isStarting()) {
    refuseStart(platform::log::Level::notice,
                "Hotkey start refused: a main-window recording is active");
    co_return;
  }

  if (!work().claims().empty()) {
    if (!isRestart) {
      refuseStart(platform::log::Level::notice,
                  "Hotkey start refused: still processing (" + work().summary() + ")");
      co_return;
    }
    // The second tap of a double tap: the first tap's processing is usually about to end.
    auto& clock = platform_.continuousClock;
    const Instant began = clock.now();
    co_await lifetime_.await(
        waitForWorkToFinish(work_, began + restartWait, clock, lifetime_.token()));
    log().notice("Double-tap restart waited %{public}s for the first tap's processing",
                 durationText(clock.now() - began));
    if (!work().claims().empty()) {
      refuseStart(platform::log::Level::notice,
                  "Double-tap restart refused: previous dictation still processing");
      co_return;
    }
  }

  co_await startRecordingSession(isRestart);
}

QCoro::Task<void> DictationCoordinator::startRecordingSession(bool isRestart) {
  const bool microphoneAllowed =
      co_await lifetime_.await(requestMicrophoneAccess(platform_.microphonePermission));
  // The sound server is the only gate here: a refusal means it lists no microphone, or that it
  // does not answer at all.
  if (!microphoneAllowed) {
    if (platform_.microphonePermission.soundServerReachable()) {
      refuseStart(platform::log::Level::error, "No microphone found; dictation unavailable",
                  DictationFailure::noMicrophone);
    } else {
      refuseStart(platform::log::Level::error, "No sound server; dictation unavailable",
                  DictationFailure::noSoundServer);
    }
    co_return;
  }

  const auto selected = modelManager_.selectedModel();
  if (!selected || !selected->isDownloaded) {
    refuseStart(platform::log::Level::error, "No downloaded model selected; dictation unavailable",
                DictationFailure::noModel);
    co_return;
  }
  const bool live = isLiveCapable(selected->model);

  const auto frontmost = platform_.workspace.frontmostApplication();
  setDictationTargetPID(frontmost ? std::optional<ProcessID>(frontmost->pid) : std::nullopt);
  setRecordingStartTime(platform_.continuousClock.now());
  setCaptureLostPending(false);
  setHotkeyStartInFlight(true);

  // A start that answers after the limit belongs to nobody unless a new session took over
  // meanwhile; its recording is thrown away. Once the coordinator has ended it is left alone.
  LateSuccessHandler<void> undoLateStart = [this,
                                            ended = lifetime_.token()]() -> QCoro::Task<void> {
    if (ended.stop_requested() || hotkeySessionActive_) co_return;
    co_await lifetime_.await(recordingController_.cancelRecordingWithTimeout());
  };
  auto& controller = recordingController_;
  std::exception_ptr failure;
  try {
    co_await lifetime_.await(
        withAudioCallTimeout(audioCallWatchdog(), "startRecording", std::move(undoLateStart),
                             [&controller, live] { return controller.startRecording(live); }));
  } catch (const std::exception&) {
    // The coordinator's end is no failure to show.
    if (lifetime_.hasEnded()) throw;
    failure = std::current_exception();
  }

  if (failure) {
    setHotkeyStartInFlight(false);
    std::string description;
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& error) {
      description = error.what();
    }
    log().error("Failed to start recording: %{public}s", description);
    setRecordingStartTime(std::nullopt);
    showFailure(true,
                startFailureReason(failure, platform_.microphonePermission.soundServerReachable()));
    co_return;
  }

  setHotkeySessionActive(true);
  setIndicatorStatus(DictationIndicatorStatus::recording);
  setSpeechGateWindow(std::nullopt);
  if (!isRestart && settings_.soundEffectsEnabled()) {
    playSound(DictationSound::start);
    const SecondsRange window = co_await startSoundWindow();
    setSpeechGateWindow(window);
  }
  if (live) startLiveSession();
  setHotkeyStartInFlight(false);
}

QCoro::Task<SecondsRange> DictationCoordinator::startSoundWindow() {
  // The file begins with the pre-roll, so the start lies that far into it.
  const double preRoll = recordingController_.lastStartPreRollSeconds();
  auto query = startCarryingErrors([&sounds = soundPlayer_, theme = settings_.soundTheme()] {
    return sounds.audibleDuration(DictationSound::start, theme);
  });
  const auto answer = co_await awaitWithTimeout(query, audibleDurationLimit,
                                                platform_.suspendingClock, lifetime_.token());
  double audible = 0;
  if (answer) {
    try {
      audible = answer->get();
    } catch (const std::exception& error) {
      log().error("The start sound's length is unknown: %{public}s", error.what());
    }
  }
  co_return SecondsRange{preRoll, preRoll + audible + startSoundTailSeconds};
}

}  // namespace sayl
