#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <system_error>

#include "app/common/audio_call_timeout.h"
#include "app/common/await_with_timeout.h"
#include "app/dictation/dictation_coordinator.h"
#include "app/dictation/dictation_model_source.h"
#include "app/dictation/processing_limit.h"
#include "app/history/history_container.h"
#include "app/history/history_manager.h"
#include "app/recording/recording_controller.h"
#include "app/text/hotkey_monitor.h"
#include "app/text/text_cleanup_manager.h"
#include "app/transcription/transcription_service.h"
#include "platform/log/logger.h"
#include "platform/text/characters.h"

namespace sayl {
namespace {

constexpr std::chrono::seconds loadedModelCheckLimit{1};

}  // namespace

std::optional<BusyReason> DictationCoordinator::busyReason() const {
  if (recordingController_.isRecording() || hotkeySessionActive_) return BusyReason::recording;
  if (recordingController_.isStarting() || hotkeyStartInFlight_) return BusyReason::starting;
  if (!recordingController_.modelLoads().empty()) return BusyReason::loadingModel;
  if (!work().claims().empty()) return BusyReason::transcribing;
  return std::nullopt;
}

void DictationCoordinator::releaseWork(WorkLedger::ClaimID claim) { work_.release(claim); }

QCoro::Task<void> DictationCoordinator::startNoteRecording() {
  // A rescue in the background must not compete with the user's note.
  if (rescueAttempt_) rescueAttempt_->cancel();
  clearStaleHotkeySession();
  if (const auto reason = busyReason()) throw DictationError::busy(*reason);
  setCaptureLostPending(false);

  auto& controller = recordingController_;
  const std::string label = "startRecording";
  // A note never has a live session. A start that succeeds after the limit is undone.
  co_await lifetime_.await(withAudioCallTimeout(
      audioCallWatchdog(), label,
      [&controller]() -> QCoro::Task<void> { co_await controller.cancelRecordingWithTimeout(); },
      [&controller] { return controller.startRecording(false); }));
}

QCoro::Task<std::optional<NoteResult>> DictationCoordinator::stopNoteRecording() {
  if (!recordingController_.isRecording()) co_return std::nullopt;
  if (hotkeySessionActive_) {
    // The running recording is a hot-key dictation: it ends as the hot key would end it.
    hotkeyMonitor_.resetHotkeyState();
    handleDictationEvent(DictationEvent::stop);
    co_return std::nullopt;
  }

  const auto claim = work_.claim(WorkLedger::Work::note);
  auto& controller = recordingController_;
  const std::string label = "stopRecording";
  std::optional<RecordingController::StoppedRecording> stopped;
  std::exception_ptr stopFailure;
  try {
    stopped = co_await lifetime_.await(withAudioCallTimeout(
        audioCallWatchdog(), label,
        [](RecordingController::StoppedRecording late) -> QCoro::Task<void> {
          RecordingController::discardAbandonedRecording(late);
          co_return;
        },
        [&controller] { return controller.stopRecording(); }));
  } catch (...) {
    stopFailure = std::current_exception();
  }
  if (stopFailure) {
    releaseWork(claim);
    std::rethrow_exception(stopFailure);
  }

  const bool loadNeeded = co_await needsModelLoad();
  const auto handoff = std::make_shared<NoteHandoff>();
  const auto recording = stopped->file;
  const double duration = stopped->duration;
  auto transcription = startCarryingErrors([this, recording, handoff, duration]() {
    return transcribeNote(recording, handoff, duration);
  });

  auto limit = processingLimit(timeouts_.processing, duration);
  if (loadNeeded) limit += timeouts_.modelLoad;
  auto outcome =
      co_await awaitWithTimeout(transcription, limit, platform_.suspendingClock, lifetime_.token());
  // The wait resumes a moment after the limit passed; a transcription that finished in that
  // moment has not saved itself, so it is answered here instead of being lost.
  if (!outcome && transcription.isFinished()) {
    outcome = co_await lifetime_.await(transcription.value());
  }
  if (!outcome) {
    handoff->timedOut = true;
    const auto wholeSeconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    log().error("Note transcription exceeded %llds; it will be saved to History when it finishes",
                static_cast<long long>(wholeSeconds));
    releaseWork(claim);
    throw DictationError::stillTranscribing();
  }
  releaseWork(claim);
  NoteResult note = std::move(*outcome).take();
  co_return note;
}

QCoro::Task<bool> DictationCoordinator::needsModelLoad() {
  const auto selected = modelManager_.selectedModel();
  if (!selected) co_return true;
  TranscriptionService& service = recordingController_.transcriptionService();
  const TranscriptionModel model = selected->model;
  const auto check = platform::async::DetachedTask<bool>::start(
      [&service, model]() -> QCoro::Task<bool> { co_return service.hasLoadedModel(model); });
  const std::optional<bool> loaded = co_await awaitWithTimeout(
      check, loadedModelCheckLimit, platform_.suspendingClock, lifetime_.token());
  co_return !(loaded && *loaded);
}

QCoro::Task<NoteResult> DictationCoordinator::transcribeNote(std::filesystem::path recording,
                                                             std::shared_ptr<NoteHandoff> handoff,
                                                             double duration) {
  std::optional<TranscriptionModel> model;
  std::optional<TranscriptionResult> result;
  std::exception_ptr failure;
  try {
    model = co_await lifetime_.await(recordingController_.ensureModelLoaded(modelManager_));
    // A note is never cancelled but by the coordinator's end: a late one still goes to the
    // history.
    result = co_await lifetime_.await(recordingController_.transcribeRecording(recording, {}));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // Nothing transcribes it automatically; the user can from the Unfinished Recordings.
    keepRecording(recording,
                  lifetime_.hasEnded() ? "the application ended" : "note transcription failed",
                  true);
    std::rethrow_exception(failure);
  }
  std::error_code ignored;
  std::filesystem::remove(recording, ignored);
  NoteResult note{result->text, duration, *model, result->language};
  if (handoff->timedOut) saveLateNote(note);
  co_return note;
}

void DictationCoordinator::saveLateNote(const NoteResult& note) {
  try {
    historyManager_.saveToHistory(note.text, note.model, false, note.language, note.duration,
                                  modelContainer_.mainContext());
  } catch (const std::exception& error) {
    log().error("Late note transcription could not be saved: %{public}s", error.what());
    return;
  }
  setLastTranscript(textCleanupManager_.cleanTranscript(note.text, note.language));
  log().notice("Late note transcription saved to History (%ld chars)",
               static_cast<long>(platform::text::characterCount(note.text)));
}

}  // namespace sayl
