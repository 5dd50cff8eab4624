#include <chrono>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/dictation/dictation_coordinator.h"
#include "app/dictation/dictation_model_source.h"
#include "app/dictation/duration_text.h"
#include "app/dictation/processing_limit.h"
#include "app/dictation/silence_hallucination.h"
#include "app/dictation/speech_gate_rule.h"
#include "app/dictation/task_end.h"
#include "app/dictation/transcript_output.h"
#include "app/history/history_container.h"
#include "app/history/history_manager.h"
#include "app/recording/recording_controller.h"
#include "app/settings/settings_manager.h"
#include "app/text/text_cleanup_manager.h"
#include "app/transcription/transcription_service.h"
#include "platform/async/sleep.h"
#include "platform/error/error.h"
#include "platform/log/logger.h"

namespace sayl {
namespace {

// The processing stops when its task was cancelled.
void checkCancellation(const std::stop_token& cancelled) {
  if (cancelled.stop_requested()) throw platform::CancellationError();
}

std::string describe(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& failure) {
    return failure.what();
  } catch (...) {
  }
  return "unknown error";
}

}  // namespace

QCoro::Task<void> DictationCoordinator::processRecording(
    WorkLedger::ClaimID claim, std::filesystem::path recording, double duration,
    std::optional<SecondsRange> speechGateWindow, std::optional<ProcessID> targetPID,
    std::stop_token cancelled) {
  setFinishedLiveGaps({});
  setFinishedEngineText(std::nullopt);
  saveRecentDictation(recording, targetPID, duration);
  armProcessingWatchdog(claim, std::nullopt, duration);

  std::exception_ptr failure;
  try {
    // The live session must have started and received all of the audio before anything is
    // decided.
    const std::optional<Task> startTask = liveStartTask_;
    co_await lifetime_.await(waitForEnd(startTask));
    const std::optional<Task> feedTask = liveFeedTask_;
    co_await lifetime_.await(waitForEnd(feedTask));
    checkCancellation(cancelled);

    const float peak = recordingController_.lastRecordingPeakRMS();
    const double voicedSeconds = recordingController_.lastRecordingVoicedSeconds();
    const bool accepted =
        co_await runSpeechGate(recording, speechGateWindow, duration, peak, voicedSeconds);
    checkCancellation(cancelled);

    if (!accepted) {
      log().notice(
          "No speech detected (duration=%.*fs voiced=%.*fs peak=%.*f); skipping "
          "transcription",
          2, duration, 2, voicedSeconds, 4, double(peak));
      discardLiveSession();
      keepRecording(recording, "speech gate rejected", false);
      if (peak == 0) {
        log().error("The microphone delivered only digital silence");
        showFailure(true, DictationFailure::silentMicrophone);
      } else {
        showFailure(true, DictationFailure::noSpeech);
      }
    } else {
      if (indicatorStatus_ != DictationIndicatorStatus::failed) {
        setIndicatorStatus(recordingController_.modelLoads().empty()
                               ? DictationIndicatorStatus::transcribing
                               : DictationIndicatorStatus::prewarming);
      }
      armProcessingWatchdog(claim, timeouts_.modelLoad, duration);
      const TranscriptionModel model =
          co_await lifetime_.await(recordingController_.ensureModelLoaded(modelManager_));
      checkCancellation(cancelled);
      armProcessingWatchdog(claim, std::nullopt, duration);
      if (indicatorStatus_ == DictationIndicatorStatus::prewarming) {
        setIndicatorStatus(DictationIndicatorStatus::transcribing);
      }

      // The live session's text when it gave one; otherwise the recording itself.
      const bool deliveredLive =
          co_await deliverLiveResult(recording, model, duration, targetPID, cancelled);
      if (!deliveredLive) {
        const Instant began = platform_.continuousClock.now();
        const TranscriptionResult result = co_await lifetime_.await(
            recordingController_.transcribeRecording(recording, cancelled));
        checkCancellation(cancelled);
        log().debug("Transcribed the recording in %{public}s",
                    durationText(platform_.continuousClock.now() - began));
        co_await deliverTranscript(recording, result.text, result.language, model, duration,
                                   targetPID);
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }

  if (failure) {
    handleProcessingFailure(failure, claim, recording, duration);
  } else if (rescueClaims().contains(claim)) {
    // The watchdog fired while the last step could no longer be stopped: the dictation was
    // delivered after all, so there is nothing left to rescue.
    auto claims = rescueClaims();
    claims.erase(claim);
    setRescueClaims(claims);
  }
  finishProcessing(claim, true);
}

QCoro::Task<bool> DictationCoordinator::runSpeechGate(const std::filesystem::path& recording,
                                                      std::optional<SecondsRange> window,
                                                      double duration, float peak,
                                                      double voicedSeconds) {
  TranscriptionService& service = recordingController_.transcriptionService();
  // Only a live session of this dictation can have heard its speech already; without one the
  // file goes to the detector at once, not after a round trip through the service to ask.
  if (liveSessionToken_) {
    // Asked all at once, so that the service answers them in one turn.
    QCoro::Task<bool> askedActive = lifetime_.await(service.liveSessionActive());
    QCoro::Task<bool> askedVad = lifetime_.await(service.liveVadEnabled());
    QCoro::Task<bool> askedSpeech = lifetime_.await(service.liveSpeechDetected());
    const bool liveActive = co_await std::move(askedActive);
    const bool liveVad = co_await std::move(askedVad);
    const bool liveSpeech = co_await std::move(askedSpeech);
    if (liveActive && liveVad && liveSpeech) {
      log().notice("Speech gate: confirmed live; skipping whole-file pass");
      co_return true;
    }
  }

  const std::filesystem::path file = recording;
  const std::optional<SpeechDetection> detection =
      co_await lifetime_.await(service.detectSpeech(file, window));
  if (!detection) {
    const bool accepted = energyFallbackAccepts(voicedSeconds, peak, duration);
    log().notice("Speech detector unavailable; using energy fallback (accepted=%{bool}d)",
                 accepted);
    co_return accepted;
  }
  const bool accepted = speechGateAccepts(*detection);
  const std::string strict = describeStrictWindow(window);
  log().notice(
      "Speech gate: accepted=%{bool}d max=%.*f active=%.*fs chunks=%ld/%ld strict=%{public}s",
      accepted, 3, double(detection->maxProbability), 2,
      detection->speechChunks * speechGateChunkSeconds, detection->speechChunks,
      detection->totalChunks, strict);
  co_return accepted;
}

QCoro::Task<void> DictationCoordinator::deliverTranscript(std::filesystem::path recording,
                                                          std::string text,
                                                          std::optional<std::string> language,
                                                          TranscriptionModel model, double duration,
                                                          std::optional<ProcessID> targetPID) {
  const std::string cleaned = textCleanupManager_.cleanTranscript(text, language);
  setFinishedEngineText(text);
  const bool silence = isSilenceHallucination(cleaned);
  recordDictationOutcome(recording, silence ? "Looked like silence; nothing pasted" : "Pasted",
                         cleaned, model);
  // Not deleted before the transcript is pasted or saved: a paste that never ends (the display
  // gone under it) leaves the recording for the next launch to salvage.
  const bool keptForDiagnosis = keepRecordingIfDiagnosed(recording, text, model);
  const auto removeRecording = [&recording, keptForDiagnosis] {
    if (keptForDiagnosis) return;
    std::error_code ignored;
    std::filesystem::remove(recording, ignored);
  };
  if (silence) {
    removeRecording();
    log().notice("Transcript \"%{private}s\" looks like a silence hallucination; nothing to paste",
                 cleaned);
    // The speech gate let the recording through, so speech was heard: the model found no words.
    showFailure(true, DictationFailure::noWords);
    co_return;
  }
  setIndicatorStatus(DictationIndicatorStatus::hidden);

  setLastTranscript(cleaned);
  // No window can be pasted into while the application ends; History is where the user finds
  // the words.
  const auto keepInHistory = [&] {
    recordDictationOutcome(recording, "Kept in History: the application was quitting", std::nullopt,
                           model);
    saveDictation(text, model, language, duration);
    removeRecording();
  };
  if (quitting_) {
    log().notice("The application is quitting; the transcript is kept in History, not pasted");
    keepInHistory();
    co_return;
  }
  PasteOutcome outcome = PasteOutcome::notDelivered;
  try {
    outcome = co_await lifetime_.await(pasteService_.pasteTranscript(cleaned, targetPID));
  } catch (const platform::CancellationError&) {
    log().notice("The application ended before the paste did; the transcript is kept in History");
    keepInHistory();
    co_return;
  }
  const bool pasted = outcome == PasteOutcome::pasted;
  switch (outcome) {
    case PasteOutcome::pasted:
      playSound(DictationSound::paste);
      break;
    case PasteOutcome::onClipboard:
      log().notice(
          "Nothing could take the paste; the transcript is on the clipboard and in History");
      recordDictationOutcome(recording, "Left on the clipboard", std::nullopt, model);
      // The user is told where the words are and how to get them into the window.
      showFailure(true, onClipboardFor(pasteService_.focusedTextTarget()));
      break;
    case PasteOutcome::notDelivered:
      log().error("Paste failed; the transcript is kept in History");
      recordDictationOutcome(recording, "Paste failed", std::nullopt, model);
      showFailure(true);
      break;
  }
  // A transcript that reached no application is kept whatever the setting says: the history is
  // then the only place the user can find it.
  if (!pasted || settings_.saveDictationsToHistory())
    saveDictation(text, model, language, duration);
  removeRecording();
}

void DictationCoordinator::saveDictation(const std::string& text, const TranscriptionModel& model,
                                         const std::optional<std::string>& language,
                                         double duration) {
  try {
    historyManager_.saveToHistory(text, model, true, language, duration,
                                  modelContainer_.mainContext());
  } catch (const std::exception& error) {
    log().error("Dictation was pasted but not saved to history: %{public}s", error.what());
  }
}

void DictationCoordinator::handleProcessingFailure(std::exception_ptr error,
                                                   WorkLedger::ClaimID claim,
                                                   const std::filesystem::path& recording,
                                                   double duration) {
  auto claims = rescueClaims();
  const bool abandoned = claims.erase(claim) > 0;
  setRescueClaims(claims);
  if (abandoned) {
    keepForRescue(recording, "processing timed out", duration);
    return;
  }
  if (platform::isCancellation(error)) {
    log().notice("Processing cancelled");
    // Cut by the quit, the dictation is offered again at the next launch.
    keepRecording(recording, "cancelled", quitting_);
    return;
  }
  const std::string description = describe(error);
  log().error("Dictation failed: %{public}s", description);
  discardLiveSession();
  keepRecording(recording, "transcription failed", true);
  showFailure(true);
}

void DictationCoordinator::finishProcessing(WorkLedger::ClaimID claim, bool hideIndicator) {
  releaseWork(claim);
  if (processingClaim() != claim) return;
  setProcessingClaim(std::nullopt);
  setProcessingTask(std::nullopt);
  if (processingWatchdog_) processingWatchdog_->cancel();
  setProcessingWatchdog(std::nullopt);
  if (hideIndicator && (indicatorStatus_ == DictationIndicatorStatus::prewarming ||
                        indicatorStatus_ == DictationIndicatorStatus::transcribing)) {
    setIndicatorStatus(DictationIndicatorStatus::hidden);
  }
}

void DictationCoordinator::armProcessingWatchdog(WorkLedger::ClaimID claim,
                                                 std::optional<platform::clock::Duration> limit,
                                                 double duration) {
  if (processingWatchdog_) processingWatchdog_->cancel();
  const platform::clock::Duration effective =
      processingLimit(limit.value_or(timeouts_.processing), duration);
  auto& clock = platform_.suspendingClock;
  setProcessingWatchdog(Task::start([this, claim, effective,
                                     &clock](std::stop_token cancelled) -> QCoro::Task<void> {
    try {
      co_await lifetime_.await(platform::async::sleepFor(clock, effective, cancelled));
    } catch (const platform::CancellationError&) {
      co_return;
    }
    // A cancellation that came after the alarm had fired.
    if (cancelled.stop_requested() || processingClaim() != claim) co_return;
    const auto wholeSeconds = std::chrono::duration_cast<std::chrono::seconds>(effective).count();
    log().error("Processing exceeded %llds; abandoning it, the transcript will go to History",
                static_cast<long long>(wholeSeconds));
    auto claims = rescueClaims();
    claims.insert(claim);
    setRescueClaims(claims);
    abortProcessing(true);
  }));
}

}  // namespace sayl
