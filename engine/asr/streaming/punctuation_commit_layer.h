#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace platform::clock {
class Alarm;
class Clock;
}  // namespace platform::clock

namespace corvane {

// Why text was committed; `punctuation` carries the mark that ended the committed text.
struct CommitReason {
  enum class Kind { punctuation, debounceTimeout, manualCommit, endOfUtterance };

  Kind kind = Kind::manualCommit;
  std::string character;

  static CommitReason punctuation(std::string mark) { return {Kind::punctuation, std::move(mark)}; }
  static CommitReason debounceTimeout() { return {Kind::debounceTimeout, {}}; }
  static CommitReason manualCommit() { return {Kind::manualCommit, {}}; }
  static CommitReason endOfUtterance() { return {Kind::endOfUtterance, {}}; }

  bool operator==(const CommitReason&) const = default;
};

struct CommitLayerUpdate {
  std::string committedText;
  std::string ghostText;
  // The committed text immediately followed by the ghost text.
  std::string totalText;
  std::optional<CommitReason> lastCommitReason;
  std::chrono::system_clock::time_point timestamp;
};

// Splits the successive transcripts of a live transcription into committed text, which only
// grows, and ghost text, the tentative tail the next transcript replaces: a transcript is
// committed up to its last punctuation mark. The ghost text is committed on request, at the end
// of an utterance and, when asked for, after a pause without transcripts.
//
// Operations take the layer's mutex and call the update callback under it, so the callback must
// not call back into the layer. The pause runs on the injected clock; a pending timer ends with
// the layer.
class PunctuationCommitLayer {
 public:
  using UpdateCallback = std::function<void(const CommitLayerUpdate&)>;

  // A negative or non-finite timeout counts as no pause at all, one beyond the clock's range as
  // the longest it can wait. Marks are single characters (grapheme clusters), compared after
  // canonical composition.
  PunctuationCommitLayer(platform::clock::Clock& clock, double debounceTimeout = 1.5,
                         const std::set<std::string>& punctuationMarks = {".", "!", "?"},
                         bool commitOnTimeout = false);
  ~PunctuationCommitLayer();
  PunctuationCommitLayer(const PunctuationCommitLayer&) = delete;
  PunctuationCommitLayer& operator=(const PunctuationCommitLayer&) = delete;

  CommitLayerUpdate processTranscript(std::string_view transcript);
  CommitLayerUpdate commitEndOfUtterance();
  CommitLayerUpdate forceCommit();
  void reset();
  void setUpdateCallback(UpdateCallback callback);

 private:
  // The timer being replaced or cancelled; the caller destroys it after unlocking, since a timer
  // already firing waits for the lock.
  std::unique_ptr<platform::clock::Alarm> cancelDebounce();
  void scheduleDebounce();
  CommitLayerUpdate commitGhostText(CommitReason reason);
  CommitLayerUpdate updateNow(std::optional<CommitReason> reason) const;
  void notify(const CommitLayerUpdate& update) const;

  mutable std::mutex mutex_;
  platform::clock::Clock& clock_;
  std::chrono::nanoseconds debounceTimeout_;
  std::set<std::string> punctuationMarks_;
  bool commitOnTimeout_;
  std::string committedText_;
  std::string ghostText_;
  std::chrono::system_clock::time_point lastUpdateTime_;
  std::unique_ptr<platform::clock::Alarm> debounceTask_;
  std::uint64_t debounceGeneration_ = 0;
  UpdateCallback updateCallback_;
};

}  // namespace corvane
