#include <exception>

#include "app/common/audio_call_timeout.h"
#include "app/dictation/dictation_coordinator.h"
#include "app/recording/recording_controller.h"
#include "app/settings/settings_manager.h"
#include "app/text/recording_decision_engine.h"
#include "platform/log/logger.h"

namespace sayl {

bool DictationCoordinator::pressCounts(std::optional<Instant> pressedAt, Instant releasedAt) const {
  return RecordingDecisionEngine::shouldKeep(RecordingDecisionEngine::Context{
      .hotkey = settings_.hotkey(),
      .minimumKeyTime = settings_.minimumKeyTime(),
      .recordingStartTime = pressedAt,
      .currentTime = releasedAt,
  });
}

QCoro::Task<void> DictationCoordinator::stopRecordingSession(std::optional<Instant> pressedAt,
                                                             Instant releasedAt) {
  // A stop whose start was refused, or one during a main-window note recording, lands here and
  // leaves that recording alone.
  if (!recordingController_.isRecording() || !hotkeySessionActive_) {
    clearStaleHotkeySession();
    co_return;
  }
  setHotkeySessionActive(false);
  const bool counts = pressCounts(pressedAt ? pressedAt : recordingStartTime_, releasedAt);
  setRecordingStartTime(std::nullopt);
  const bool captureWasLost = captureLostPending_;
  setCaptureLostPending(false);
  const std::optional<SecondsRange> gateWindow = speechGateWindow_;
  setSpeechGateWindow(std::nullopt);
  const std::optional<ProcessID> targetPID = dictationTargetPID_;

  if (!counts) {
    discardLiveSession();
    setIndicatorStatus(DictationIndicatorStatus::hidden);
    co_await lifetime_.await(recordingController_.cancelRecordingWithTimeout());
    co_return;
  }

  // From here the ledger is busy: a new start is refused and a restart waits.
  const auto claim = work_.claim(WorkLedger::Work::dictation);
  setProcessingClaim(claim);

  auto& controller = recordingController_;
  std::optional<RecordingController::StoppedRecording> stopped;
  std::string failure;
  try {
    // No late-success action: a stop that answers after the limit is not processed (the
    // recording controller removes its file).
    stopped = co_await lifetime_.await(withAudioCallTimeout(
        audioCallWatchdog(), "stopRecording",
        [](RecordingController::StoppedRecording late) -> QCoro::Task<void> {
          RecordingController::discardAbandonedRecording(late);
          co_return;
        },
        [&controller] { return controller.stopRecording(); }));
  } catch (const std::exception& error) {
    // The coordinator's end is no failure to show.
    if (lifetime_.hasEnded()) throw;
    failure = error.what();
  }

  if (!stopped) {
    log().error("Stopping the recording failed: %{public}s", failure);
    discardLiveSession();
    showFailure(true);
    finishProcessing(claim, false);
    co_return;
  }

  playSound(DictationSound::stop);
  if (captureWasLost) {
    log().error("Capture was lost mid-recording; transcribing the audio captured before that");
    showFailure(false, DictationFailure::microphoneDisconnected);
  } else {
    setIndicatorStatus(DictationIndicatorStatus::transcribing);
  }
  // The processing sees its own cancellation: a cancel aborts it before anything is pasted.
  setProcessingTask(Task::start(
      [this, claim, recording = *stopped, gateWindow, targetPID](std::stop_token cancelled) {
        return processRecording(claim, recording.file, recording.duration, gateWindow, targetPID,
                                cancelled);
      }));
}

QCoro::Task<void> DictationCoordinator::cancelRecordingSession(bool withSound) {
  const bool wasActive = hotkeySessionActive_;
  if (!wasActive && indicatorStatus_ == DictationIndicatorStatus::hidden && !processingClaim()) {
    co_return;
  }
  setHotkeySessionActive(false);
  setRecordingStartTime(std::nullopt);
  setSpeechGateWindow(std::nullopt);
  setCaptureLostPending(false);
  if (failureHideTask_) failureHideTask_->cancel();
  setIndicatorStatus(DictationIndicatorStatus::hidden);
  if (processingClaim()) {
    // The transcript of the stopped dictation is never pasted.
    abortProcessing(false);
  } else {
    discardLiveSession();
  }
  if (withSound) playSound(DictationSound::cancel);
  if (wasActive) co_await lifetime_.await(recordingController_.cancelRecordingWithTimeout());
}

void DictationCoordinator::clearStaleHotkeySession() {
  if (!hotkeySessionActive_ || recordingController_.isRecording()) return;
  log().error("Clearing a hotkey session with nothing recording behind it");
  setHotkeySessionActive(false);
  setRecordingStartTime(std::nullopt);
  discardLiveSession();
  if (indicatorStatus_ == DictationIndicatorStatus::recording) {
    setIndicatorStatus(DictationIndicatorStatus::hidden);
  }
}

}  // namespace sayl
