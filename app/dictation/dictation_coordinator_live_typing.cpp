// Type as you speak: live transcripts typed into the target application as the recognizer
// extends them, cleaned piece by piece at word and clause boundaries.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dictation/dictation_coordinator.h"
#include "app/dictation/live_typing_output.h"
#include "app/dictation/live_typing_text.h"
#include "app/dictation/typed_text_join.h"
#include "app/text/text_cleanup_manager.h"
#include "platform/async/sleep.h"
#include "platform/desktop/sleep_wake.h"
#include "platform/desktop/workspace.h"
#include "platform/error/error.h"
#include "platform/log/logger.h"
#include "platform/text/characters.h"
#include "platform/text/text_case.h"

namespace sayl {
namespace {

using platform::text::graphemes;

// Seconds since `since`, or -1 when there is no such instant.
double secondsSince(const std::optional<platform::clock::Instant>& since,
                    platform::clock::Instant now) {
  if (!since) return -1;
  return std::chrono::duration<double>(now - *since).count();
}

std::string frontmostIdentifier(platform::desktop::Workspace& workspace) {
  const auto front = workspace.frontmostApplication();
  return front && !front->identifier.empty() ? front->identifier : "unknown";
}

// The letters and numbers `text` ends with: the part of a word that may still go on.
std::string_view trailingWordFragment(std::string_view text) {
  const std::vector<std::string_view> characters = graphemes(text);
  std::size_t length = 0;
  for (auto character = characters.rbegin(); character != characters.rend(); ++character) {
    if (!isWordCharacter(*character)) break;
    length += character->size();
  }
  return text.substr(text.size() - length);
}

// The segment to consume from the unconsumed `rest`: all of it when it is final or ends at a
// clause boundary, else up to and including its last white space (none: the last word may
// still change).
std::optional<std::string_view> segmentToConsume(std::string_view rest, bool isFinal) {
  if (isFinal || endsAtClauseBoundary(rest)) return rest;
  std::optional<std::size_t> end;
  std::size_t offset = 0;
  for (const std::string_view character : graphemes(rest)) {
    offset += character.size();
    if (platform::text::isWhitespace(character)) end = offset;
  }
  if (!end) return std::nullopt;
  return rest.substr(0, *end);
}

// The segment up to its first white space.
std::string_view wordHead(std::string_view segment) {
  std::size_t offset = 0;
  for (const std::string_view character : graphemes(segment)) {
    if (platform::text::isWhitespace(character)) break;
    offset += character.size();
  }
  return segment.substr(0, offset);
}

std::string_view firstCharacter(std::string_view text) {
  const std::vector<std::string_view> characters = graphemes(text);
  return characters.empty() ? std::string_view() : characters.front();
}

std::optional<std::string_view> lastVisibleCharacter(std::string_view text) {
  const std::vector<std::string_view> characters = graphemes(text);
  for (auto character = characters.rbegin(); character != characters.rend(); ++character) {
    if (!platform::text::isWhitespace(*character)) return *character;
  }
  return std::nullopt;
}

bool sameWord(std::string_view typed, std::string_view raw) {
  return platform::text::foldedCaseAndDiacritics(typed) ==
         platform::text::foldedCaseAndDiacritics(raw);
}

}  // namespace

void DictationCoordinator::applyLiveUpdate(const std::string& text, bool isFinal) {
  if (liveTypingTargetPID_) {
    const auto front = platform_.workspace.frontmostApplication();
    if (!front || front->pid != *liveTypingTargetPID_) {
      const Instant now = platform_.continuousClock.now();
      log().notice(
          "Frontmost app changed during type-as-you-speak (target=%{public}s, now=%{public}s, at "
          "+%.*fs, typed=%ld chars, last keystrokes %.*fs ago); falling back to paste for the "
          "remainder",
          appIdentifier(*liveTypingTargetPID_),
          front && !front->identifier.empty() ? front->identifier : std::string("unknown"), 2,
          secondsSince(recordingStartTime_, now), platform::text::characterCount(typedOutput_), 2,
          secondsSince(lastLiveTypeAt_, now));
      setLiveTypingActive(false);
      setLiveTranscript(liveDisplayTail(text));
      return;
    }
  }

  const std::optional<std::string_view> rest = textAfterCharacterPrefix(text, processedRawPrefix_);
  if (!rest) {
    if (!liveTypingPrefixMismatchLogged_) {
      setLiveTypingPrefixMismatchLogged(true);
      log().error(
          "Live update no longer extends the typed text (update=%ld chars, consumed=%ld); "
          "typing paused",
          platform::text::characterCount(text),
          platform::text::characterCount(processedRawPrefix_));
    }
    return;
  }
  if (rest->empty()) return;
  const std::string consumedBefore = processedRawPrefix_;

  if (!liveTypingCleansSegments_) {
    LivePiece piece{pieceAfterTypedText(typedOutput_, *rest)};
    setProcessedRawPrefix(text);
    if (piece.text.empty()) return;
    piece.typed = typeLiveText(piece.text);
    setTypedOutput(typedOutput_ + piece.text.substr(0, piece.typed));
    if (!piece.complete()) stopLiveTypingAfterFailure(piece, consumedBefore, text);
    return;
  }

  const std::optional<std::string_view> chosen = segmentToConsume(*rest, isFinal);
  if (!chosen) return;
  const std::string segment(*chosen);
  // The raw word the consumed text ends inside of, if any.
  const std::string fragment(trailingWordFragment(processedRawPrefix_));
  const std::string before =
      processedRawPrefix_.substr(0, processedRawPrefix_.size() - fragment.size());
  setProcessedRawPrefix(processedRawPrefix_ + segment);

  if (fragment.empty() || !isWordCharacter(firstCharacter(segment))) {
    const LivePiece piece = typeCleanedLiveSegment(segment);
    if (!piece.complete()) stopLiveTypingAfterFailure(piece, consumedBefore, text);
    return;
  }
  // The recognizer went on with a word whose start was flushed. When that start was typed as
  // heard, only the continuation is typed, raw: cleaning half a word would change it.
  if (sameWord(trailingWordFragment(typedOutput_), fragment)) {
    LivePiece head{std::string(wordHead(segment))};
    head.typed = typeLiveText(head.text);
    if (head.typed > 0) {
      const std::optional<std::string_view> last = lastVisibleCharacter(head.text);
      setLiveTypingAtSentenceBreak(last && isSentenceEndCharacter(*last));
      setLiveTypingPendingOrphanStrip(false);
      setTypedOutput(typedOutput_ + head.text.substr(0, head.typed));
    }
    if (!head.complete()) {
      // The words after the continuation are cleaned at the finish, as the rest is.
      setProcessedRawPrefix(consumedBefore + head.text);
      stopLiveTypingAfterFailure(head, consumedBefore, text);
      return;
    }
    if (head.text.size() < segment.size()) {
      const LivePiece piece = typeCleanedLiveSegment(segment.substr(head.text.size()));
      if (!piece.complete()) stopLiveTypingAfterFailure(piece, consumedBefore + head.text, text);
    }
    return;
  }
  // Cleanup dropped or rewrote that start (a filler such as "um" that grew into "umbrella"):
  // the whole word is cleaned again, so no part of it is lost.
  const bool spaced = !before.empty() && platform::text::isWhitespace(graphemes(before).back());
  const LivePiece piece = typeCleanedLiveSegment((spaced ? " " : "") + fragment + segment);
  if (!piece.complete()) stopLiveTypingAfterFailure(piece, consumedBefore, text);
}

DictationCoordinator::LivePiece DictationCoordinator::typeCleanedLiveSegment(
    const std::string& segment) {
  const std::string cleaned = textCleanupManager_.cleanLiveText(
      segment, liveTypingAtSentenceBreak_, liveTypingPendingOrphanStrip_, std::nullopt);
  LivePiece piece{pieceAfterTypedText(typedOutput_, cleaned)};
  if (!piece.text.empty()) {
    piece.typed = typeLiveText(piece.text);
    // Refused whole, the segment is cleaned again at the finish, as it would have been now.
    if (piece.typed == 0) return piece;
  }
  // What the piece ends with decides how the next one is cleaned, whether all of it was typed or
  // its end is still to be delivered.
  if (!platform::text::trimmingWhitespace(segment).empty()) {
    setLiveTypingPendingOrphanStrip(platform::text::trimmingWhitespace(cleaned).empty());
  }
  if (const auto last = lastVisibleCharacter(cleaned)) {
    setLiveTypingAtSentenceBreak(isSentenceEndCharacter(*last));
  }
  if (piece.typed > 0) setTypedOutput(typedOutput_ + piece.text.substr(0, piece.typed));
  return piece;
}

std::size_t DictationCoordinator::typeLiveText(const std::string& text) {
  if (liveTypingOutput_ == nullptr) return 0;
  if (liveTypingOutput_->shortcutModifierHeld()) {
    log().notice(
        "Typed %ld chars while Ctrl was held (frontmost=%{public}s); they may not "
        "have landed",
        platform::text::characterCount(text), frontmostIdentifier(platform_.workspace));
  }
  setLastLiveTypeAt(platform_.continuousClock.now());
  return liveTypingOutput_->typeText(text);
}

void DictationCoordinator::stopLiveTypingAfterFailure(const LivePiece& piece,
                                                      const std::string& consumedBefore,
                                                      const std::string& text) {
  const std::string untyped = piece.text.substr(piece.typed);
  log().notice(
      "Live typing could not type a piece (typed=%ld chars, %ld of the piece not); the rest of "
      "the dictation is pasted at the end",
      platform::text::characterCount(typedOutput_), platform::text::characterCount(untyped));
  // A piece refused whole is taken back: the finish delivers its words from the final text. One
  // typed in part counts as far as it went, and the finish delivers its end first.
  if (piece.typed == 0) {
    setProcessedRawPrefix(consumedBefore);
  } else {
    liveTypingUntypedText_ = untyped;
  }
  if (liveTailFlushTask_) liveTailFlushTask_->cancel();
  setLiveTypingActive(false);
  setLiveTranscript(liveDisplayTail(text));
}

void DictationCoordinator::scheduleLiveTailFlush(const std::string& text) {
  if (liveTailFlushTask_) liveTailFlushTask_->cancel();
  if (!liveTypingActive_ || !liveTypingCleansSegments_ || processedRawPrefix_ == text) {
    setLiveTailFlushTask(std::nullopt);
    return;
  }
  auto& clock = platform_.continuousClock;
  const platform::clock::Duration delay = liveTailFlushDelay_;
  setLiveTailFlushTask(
      Task::start([this, &clock, delay, text](std::stop_token cancelled) -> QCoro::Task<void> {
        try {
          co_await lifetime_.await(platform::async::sleepFor(clock, delay, cancelled));
        } catch (const platform::CancellationError&) {
          co_return;
        }
        // A cancellation that came after the alarm had fired.
        if (cancelled.stop_requested() || !liveTypingActive_) co_return;
        applyLiveUpdate(text, true);
      }));
}

void DictationCoordinator::handleClickDuringLiveTyping() {
  removeLiveTypingClickMonitor();
  if (liveTypingInterrupted_) return;
  setLiveTypingInterrupted(true);
  log().notice(
      "Click during type-as-you-speak (frontmost=%{public}s, at +%.*fs, typed=%ld chars, "
      "typingStarted=%{bool}d); falling back to paste for the remainder",
      frontmostIdentifier(platform_.workspace), 2,
      secondsSince(recordingStartTime_, platform_.continuousClock.now()),
      platform::text::characterCount(typedOutput_), liveTypingActive_);
  if (liveTailFlushTask_) liveTailFlushTask_->cancel();
  if (liveTypingActive_) {
    setLiveTypingActive(false);
    setLiveTranscript(liveDisplayTail(processedRawPrefix_));
  }
}

void DictationCoordinator::removeLiveTypingClickMonitor() {
  if (liveTypingClickMonitor_) setLiveTypingClickMonitor(nullptr);
}

std::string DictationCoordinator::appIdentifier(ProcessID pid) const {
  const auto application = platform_.workspace.runningApplication(pid);
  if (application && !application->identifier.empty()) return application->identifier;
  return "pid " + std::to_string(pid);
}

}  // namespace sayl
