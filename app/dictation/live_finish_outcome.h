#pragma once

#include <optional>
#include <string>
#include <variant>

namespace sayl {

// How a dictation with a live session ended, as the processing pipeline delivers it. No outcome
// at all (an empty optional) means there is no live result and the recording is transcribed
// from its file.
struct LiveFinishOutcome {
  // Nothing was typed: the final live text is delivered the normal way.
  struct NotTyped {
    std::string text;
    std::optional<std::string> language;
    friend bool operator==(const NotTyped&, const NotTyped&) = default;
  };
  // Everything was typed (`text` is what was typed); nothing is left to deliver.
  struct TypedAll {
    std::string text;
    std::optional<std::string> language;
    friend bool operator==(const TypedAll&, const TypedAll&) = default;
  };
  // Part was typed; `remainder` (cleaned, untrimmed) is still to be delivered after it, and
  // `text` is the typed text followed by the remainder.
  struct TypedWithRemainder {
    std::string text;
    std::string remainder;
    std::optional<std::string> language;
    friend bool operator==(const TypedWithRemainder&, const TypedWithRemainder&) = default;
  };
  // Closing the session failed after something was typed: the recording is transcribed from its
  // file and aligned with `consumed`, the raw text that produced `typed` and `untyped`, the end of
  // the piece typing stopped in, still to be delivered before the rest.
  struct FailedAfterTyping {
    std::string typed;
    std::string consumed;
    bool atSentenceBreak = true;
    bool pendingOrphanStrip = false;
    std::string untyped;
    friend bool operator==(const FailedAfterTyping&, const FailedAfterTyping&) = default;
  };
  // Something was typed, but the final text cannot be aligned with it: the final text goes to
  // the history only.
  struct Unaligned {
    std::string text;
    std::optional<std::string> language;
    friend bool operator==(const Unaligned&, const Unaligned&) = default;
  };

  std::variant<NotTyped, TypedAll, TypedWithRemainder, FailedAfterTyping, Unaligned> value;

  friend bool operator==(const LiveFinishOutcome&, const LiveFinishOutcome&) = default;
};

}  // namespace sayl
