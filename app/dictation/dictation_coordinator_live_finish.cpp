// The end of a live session: the session is closed, the last words typed, and the final text
// compared with what was typed to tell what is still to be delivered.
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/dictation/dictation_coordinator.h"
#include "app/dictation/live_finish_outcome.h"
#include "app/dictation/live_prefix_alignment.h"
#include "app/dictation/live_typing_text.h"
#include "app/dictation/task_end.h"
#include "app/dictation/typed_text_join.h"
#include "app/recording/recording_controller.h"
#include "app/text/text_cleanup_manager.h"
#include "app/transcription/transcription_service.h"
#include "platform/error/error.h"
#include "platform/log/logger.h"
#include "platform/text/characters.h"

namespace sayl {
namespace {

bool isBlank(std::string_view text) { return platform::text::trimmingWhitespace(text).empty(); }

}  // namespace

QCoro::Task<std::optional<LiveFinishOutcome>> DictationCoordinator::finishLiveSession() {
  setFinishedLiveGaps({});
  // The final text types the tail itself.
  if (liveTailFlushTask_) liveTailFlushTask_->cancel();

  QCoro::Task<void> started = lifetime_.await(waitForEnd(liveStartTask_));
  co_await std::move(started);
  if (!liveFeedTask_) {
    resetLiveTyping();
    co_return std::nullopt;
  }
  // Every chunk of the stopped recording reaches the service before it is closed.
  QCoro::Task<void> fed = lifetime_.await(waitForEnd(liveFeedTask_));
  co_await std::move(fed);

  TranscriptionService& service = recordingController_.transcriptionService();
  std::optional<TranscriptionResult> result;
  std::string failure;
  try {
    TranscriptionResult closed = co_await lifetime_.await(service.closeLiveSession(true));
    result.emplace(std::move(closed));
  } catch (const std::exception& error) {
    // The coordinator's end is no failure of the session.
    if (lifetime_.hasEnded()) throw;
    failure = error.what();
  }
  std::vector<LiveGap> gaps = co_await lifetime_.await(service.lastLiveGaps());
  setFinishedLiveGaps(std::move(gaps));

  if (!result) {
    log().error("Live session finish failed; falling back to file transcription: %{public}s",
                failure);
    LiveFinishOutcome::FailedAfterTyping failed{
        typedOutput_, processedRawPrefix_, liveTypingAtSentenceBreak_,
        liveTypingPendingOrphanStrip_, liveTypingUntypedText_};
    resetLiveTyping();
    if (failed.typed.empty()) co_return std::nullopt;
    co_return LiveFinishOutcome{std::move(failed)};
  }

  const std::string finalText = result->text;
  const std::optional<std::string> language = result->language;
  setFinishedEngineText(finalText);
  if (liveTypingActive_) applyLiveUpdate(finalText, true);

  const std::string typed = typedOutput_;
  const std::string untyped = liveTypingUntypedText_;
  const bool stillTyping = liveTypingActive_;
  const std::string consumed = processedRawPrefix_;
  const bool atSentenceBreak = liveTypingAtSentenceBreak_;
  const bool pendingOrphanStrip = liveTypingPendingOrphanStrip_;
  resetLiveTyping();

  if (typed.empty()) {
    if (isBlank(finalText)) co_return std::nullopt;
    co_return LiveFinishOutcome{LiveFinishOutcome::NotTyped{finalText, language}};
  }

  const bool prefixMatches = textAfterCharacterPrefix(finalText, consumed).has_value();
  log().notice(
      "Live finish: final=%ld chars, typed=%ld, consumed=%ld, prefixMatches=%{bool}d, "
      "stillTyping=%{bool}d",
      platform::text::characterCount(finalText), platform::text::characterCount(typed),
      platform::text::characterCount(consumed), prefixMatches, stillTyping);
  if (stillTyping && prefixMatches) {
    co_return LiveFinishOutcome{LiveFinishOutcome::TypedAll{typed, language}};
  }

  const std::optional<std::string> rest = alignWithLivePrefix(finalText, consumed);
  if (!rest) {
    log().error(
        "Live final text could not be aligned with the typed prefix; full transcript saved to "
        "history");
    co_return LiveFinishOutcome{LiveFinishOutcome::Unaligned{finalText, language}};
  }
  // The end of a piece typing stopped in comes before the words heard after it.
  const std::string cleaned = untyped + textCleanupManager_.cleanLiveText(
                                            *rest, atSentenceBreak, pendingOrphanStrip, language);
  if (isBlank(cleaned)) co_return LiveFinishOutcome{LiveFinishOutcome::TypedAll{typed, language}};
  TypedTextJoin joined = joinTypedText(typed, cleaned);
  co_return LiveFinishOutcome{LiveFinishOutcome::TypedWithRemainder{
      std::move(joined.text), std::move(joined.remainder), language}};
}

QCoro::Task<bool> DictationCoordinator::deliverLiveResult(std::filesystem::path recording,
                                                          TranscriptionModel model, double duration,
                                                          std::optional<ProcessID> targetPID,
                                                          std::stop_token cancelled) {
  QCoro::Task<std::optional<LiveFinishOutcome>> finishing = finishLiveSession();
  const std::optional<LiveFinishOutcome> outcome = co_await std::move(finishing);
  if (!outcome) co_return false;

  if (const auto* notTyped = std::get_if<LiveFinishOutcome::NotTyped>(&outcome->value)) {
    if (cancelled.stop_requested()) throw platform::CancellationError();
    QCoro::Task<void> delivering = deliverTranscript(recording, notTyped->text, notTyped->language,
                                                     model, duration, targetPID);
    co_await std::move(delivering);
  } else if (const auto* all = std::get_if<LiveFinishOutcome::TypedAll>(&outcome->value)) {
    QCoro::Task<void> finishing = finishTypedPartial(recording, all->text, std::string(), model,
                                                     duration, all->language, targetPID);
    co_await std::move(finishing);
  } else if (const auto* partial =
                 std::get_if<LiveFinishOutcome::TypedWithRemainder>(&outcome->value)) {
    QCoro::Task<void> finishing = finishTypedPartial(recording, partial->text, partial->remainder,
                                                     model, duration, partial->language, targetPID);
    co_await std::move(finishing);
  } else if (const auto* failed =
                 std::get_if<LiveFinishOutcome::FailedAfterTyping>(&outcome->value)) {
    QCoro::Task<void> fallback =
        runBatchFallback(recording, *failed, duration, model, targetPID, std::move(cancelled));
    co_await std::move(fallback);
  } else if (const auto* unaligned = std::get_if<LiveFinishOutcome::Unaligned>(&outcome->value)) {
    // The target holds only part of the text, so the whole of it goes to the history whatever
    // the setting says.
    keepRecording(recording, "live prefix alignment failed", true);
    setLastTranscript(textCleanupManager_.cleanTranscript(unaligned->text, unaligned->language));
    saveDictation(unaligned->text, model, unaligned->language, duration);
    showFailure(true);
  }
  co_return true;
}

}  // namespace sayl
