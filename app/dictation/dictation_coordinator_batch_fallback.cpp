// The end of a typed dictation: the remainder that was not typed is pasted after the typed
// text, the dictation goes to the history, and a live session that failed after typing is
// replaced by a transcription of the whole recording.
#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "app/dictation/dictation_coordinator.h"
#include "app/dictation/live_prefix_alignment.h"
#include "app/dictation/live_typing_output.h"
#include "app/dictation/silence_hallucination.h"
#include "app/dictation/transcript_output.h"
#include "app/dictation/typed_text_join.h"
#include "app/recording/recording_controller.h"
#include "app/settings/settings_manager.h"
#include "app/text/text_cleanup_manager.h"
#include "platform/async/sleep.h"
#include "platform/desktop/workspace.h"
#include "platform/error/error.h"
#include "platform/log/logger.h"
#include "platform/text/characters.h"

namespace sayl {
namespace {

// How long the application typing went into may take to come back to the front.
constexpr platform::clock::Duration typingTargetReturnLimit = std::chrono::milliseconds(400);
constexpr platform::clock::Duration typingTargetPollPeriod = std::chrono::milliseconds(20);

}  // namespace

QCoro::Task<void> DictationCoordinator::finishTypedPartial(
    std::filesystem::path recording, std::string fullText, std::string remainder,
    TranscriptionModel model, double duration, std::optional<std::string> language,
    std::optional<ProcessID> targetPID) {
  const bool nothingLeft = platform::text::trimmingWhitespace(remainder).empty();
  recordDictationOutcome(recording, nothingLeft ? "Typed live" : "Typed live, rest pasted",
                         fullText, model);
  keepRecordingForDiagnosis(recording, fullText, model);
  setIndicatorStatus(DictationIndicatorStatus::hidden);
  setLastTranscript(fullText);

  bool delivered = true;
  if (nothingLeft) {
    log().notice("Typed-partial finish: full=%ld chars, nothing left to paste",
                 platform::text::characterCount(fullText));
    playSound(DictationSound::paste);
  } else {
    QCoro::Task<RemainderDelivery> delivering = deliverTypedRemainder(remainder, targetPID);
    RemainderDelivery delivery = RemainderDelivery::pasteFailed;
    try {
      delivery = co_await std::move(delivering);
    } catch (const platform::CancellationError&) {
      // The application ended before the rest was pasted: History keeps the whole dictation.
      log().notice("The application ended before the rest of the dictation was pasted");
    }
    delivered = delivery == RemainderDelivery::pasted;
    const std::string into = targetPID ? appIdentifier(*targetPID) : [this] {
      const auto front = platform_.workspace.frontmostApplication();
      return front && !front->identifier.empty() ? front->identifier : std::string("unknown");
    }();
    log().notice(
        "Typed-partial finish: full=%ld chars, pasted remainder=%ld into %{public}s, "
        "succeeded=%{bool}d",
        platform::text::characterCount(fullText), platform::text::characterCount(remainder), into,
        delivered);
    switch (delivery) {
      case RemainderDelivery::pasted:
        playSound(DictationSound::paste);
        break;
      case RemainderDelivery::pasteFailed:
        recordDictationOutcome(recording, "Typed live, pasting the rest failed", std::nullopt,
                               std::nullopt);
        break;
      case RemainderDelivery::leftOnClipboard:
        log().notice(
            "The rest of the dictation could not reach the application typed into "
            "(%{public}s); it is on the clipboard",
            into);
        recordDictationOutcome(recording, "Typed live, rest left on the clipboard", std::nullopt,
                               std::nullopt);
        showFailure(true, onClipboardFor(pasteService_.focusedTextTarget()));
        break;
    }
  }

  // A typed dictation is kept as the engine heard it, not as it was cleaned for typing. A rest
  // that did not arrive is kept whatever the setting says: the history is then the only place
  // that holds the whole dictation.
  if (isSilenceHallucination(fullText)) co_return;
  if (delivered && !settings_.saveDictationsToHistory()) co_return;
  saveDictation(finishedEngineText_.value_or(fullText), model, language, duration);
}

QCoro::Task<DictationCoordinator::RemainderDelivery> DictationCoordinator::deliverTypedRemainder(
    std::string remainder, std::optional<ProcessID> targetPID) {
  TranscriptOutput& paste = pasteService_;
  if (targetPID) {
    // The rest belongs after the typed text, in the application it was typed into, never in
    // whatever happens to be in front now.
    QCoro::Task<bool> returning = bringTypingTargetToFront(*targetPID);
    const bool inFront = co_await std::move(returning);
    if (!inFront) {
      if (liveTypingOutput_ == nullptr) co_return RemainderDelivery::pasteFailed;
      liveTypingOutput_->copyToClipboard(remainder);
      co_return RemainderDelivery::leftOnClipboard;
    }
  }
  QCoro::Task<PasteOutcome> pasting =
      lifetime_.await(paste.pasteTranscript(std::move(remainder), targetPID));
  const PasteOutcome outcome = co_await std::move(pasting);
  switch (outcome) {
    case PasteOutcome::pasted:
      co_return RemainderDelivery::pasted;
    case PasteOutcome::onClipboard:
      co_return RemainderDelivery::leftOnClipboard;
    case PasteOutcome::notDelivered:
      break;
  }
  co_return RemainderDelivery::pasteFailed;
}

QCoro::Task<bool> DictationCoordinator::bringTypingTargetToFront(ProcessID pid) {
  platform::desktop::Workspace& workspace = platform_.workspace;
  const auto inFront = [&workspace, pid] {
    const auto front = workspace.frontmostApplication();
    return front && front->pid == pid;
  };
  if (inFront()) co_return true;
  if (!workspace.runningApplication(pid) || !workspace.activate(pid)) co_return false;
  platform::clock::Clock& clock = platform_.continuousClock;
  const Instant deadline = clock.now() + typingTargetReturnLimit;
  while (!inFront()) {
    if (clock.now() >= deadline) co_return false;
    co_await lifetime_.await(
        platform::async::sleepFor(clock, typingTargetPollPeriod, lifetime_.token()));
  }
  co_return true;
}

QCoro::Task<void> DictationCoordinator::runBatchFallback(
    std::filesystem::path recording, LiveFinishOutcome::FailedAfterTyping typing, double duration,
    TranscriptionModel model, std::optional<ProcessID> targetPID, std::stop_token cancelled) {
  const std::string& typedText = typing.typed;
  std::optional<TranscriptionResult> result;
  bool wasCancelled = false;
  std::string failure;
  try {
    QCoro::Task<TranscriptionResult> transcribing =
        lifetime_.await(recordingController_.transcribeRecording(recording, cancelled));
    TranscriptionResult transcribed = co_await std::move(transcribing);
    result.emplace(std::move(transcribed));
  } catch (const platform::CancellationError&) {
    wasCancelled = true;
  } catch (const std::exception& error) {
    failure = error.what();
  }

  // Cancelled by the user, the watchdog or the coordinator's end.
  if (wasCancelled || (result && cancelled.stop_requested())) {
    // What was typed is saved before the cancellation ends the dictation.
    saveDictationToHistory(typedText, model, duration);
    throw platform::CancellationError();
  }
  if (!result) {
    log().error("Batch fallback after live typing failed: %{public}s", failure);
    keepRecording(recording, "transcription failed after live typing", true);
    setLastTranscript(typedText);
    saveDictationToHistory(typedText, model, duration);
    showFailure(true);
    co_return;
  }

  setFinishedEngineText(result->text);
  const std::optional<std::string> rest = alignWithLivePrefix(result->text, typing.consumed);
  if (rest) {
    // The end of a piece typing stopped in comes before the words heard after it.
    const std::string cleaned = typing.untyped + textCleanupManager_.cleanLiveText(
                                                     *rest, typing.atSentenceBreak,
                                                     typing.pendingOrphanStrip, result->language);
    TypedTextJoin joined = joinTypedText(typedText, cleaned);
    QCoro::Task<void> finishing =
        finishTypedPartial(recording, std::move(joined.text), std::move(joined.remainder), model,
                           duration, result->language, targetPID);
    co_await std::move(finishing);
    co_return;
  }

  log().error(
      "Batch text could not be aligned with the live prefix; full transcript saved to "
      "history");
  keepRecording(recording, "live prefix alignment failed", false);
  setLastTranscript(textCleanupManager_.cleanTranscript(result->text, result->language));
  // Only part of the dictation reached the application, so the whole transcript is kept
  // whatever the setting says.
  saveDictation(result->text, model, result->language, duration);
  showFailure(true);
}

void DictationCoordinator::saveDictationToHistory(const std::string& text,
                                                  const TranscriptionModel& model,
                                                  double duration) {
  if (isSilenceHallucination(text) || !settings_.saveDictationsToHistory()) return;
  saveDictation(text, model, std::nullopt, duration);
}

}  // namespace sayl
