#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::WindowSeam {

// Where two sliding windows meet, the words heard by both are resolved here: the previous text's
// last word may have been cut off (and is withdrawn when the new window hears it whole), and the
// new window's head may repeat what was already accepted (and is dropped). Pure functions of
// their arguments; frames are encoder frames of 80 ms.

inline constexpr int frameSlack = 5;
inline constexpr int wordFrameTolerance = 10;
inline constexpr int exactOverlapMaxLength = 12;
inline constexpr int duplicateSequenceMaxLength = 15;
inline constexpr int tokenFrameTolerance = 10;
inline constexpr int tokenFrameToleranceWithoutContext = 25;

// A token with its global frame; -1 when the frame is not known (it then matches any frame).
struct TimedToken {
  int id = 0;
  int timestamp = -1;

  bool operator==(const TimedToken&) const = default;
};

// How a window was placed against the previous text.
enum class ContextKind {
  none,
  // Decoding restarted before the previous word starting at `anchorIndex`.
  wordStart,
  // Decoding restarted before the last previous token.
  lastToken,
};

struct Context {
  ContextKind kind = ContextKind::none;
  int anchorIndex = 0;

  bool operator==(const Context&) const = default;
};

// One decoded window: its kept tokens and the tokens the decoder read but withheld, with window
// frames (add globalFrameOffset for global frames).
struct Window {
  std::vector<int> tokens;
  std::vector<int> frames;
  std::vector<float> confidences;
  std::vector<int> suppressedTokens;
  std::vector<int> suppressedFrames;
  int globalFrameOffset = 0;
};

struct Result {
  std::vector<int> tokens;
  std::vector<int> frames;
  std::vector<float> confidences;
  int droppedPreviousTokenCount = 0;

  bool operator==(const Result&) const = default;
};

// ---- Piece and word rules. A piece starting with "▁" (or a space) starts a word.

bool isWordStartPiece(std::string_view piece);
// The piece without one leading "▁", trimmed of horizontal white space.
std::string core(std::string_view piece);
// At least one scalar that is not punctuation (false for the empty text).
bool containsNonPunctuation(std::string_view text);
// A non-empty core of punctuation only.
bool isPunctuationOnlyPiece(std::string_view piece);
// "'", "’" or "-": joins the pieces around it into one word.
bool isJoiner(std::string_view piece);
bool startsNewWord(std::span<const std::string> pieces, std::size_t index);
// The exclusive end of the word starting at `start`.
std::size_t wordEndIndex(std::span<const std::string> pieces, std::size_t start);
// Pieces joined, "▁" read as a space, "’" as "'", lowercased, stripped of white space and
// punctuation at both ends.
std::string normalizedWordText(std::span<const std::string> pieces);

struct WordAtFrame {
  std::string text;
  int frame = 0;

  bool operator==(const WordAtFrame&) const = default;
};
// The words among the first min(pieces, frames, limit) pieces, each at its first piece's frame.
std::vector<WordAtFrame> wordsWithFrames(std::span<const std::string> pieces,
                                         std::span<const int> frames, std::size_t limit);
std::vector<std::string> firstWordPieces(std::span<const std::string> pieces);
// The last word start after index 0; none when there is none.
std::optional<std::size_t> lastWordStartIndex(std::span<const std::string> pieces);

// ---- The word stage.

struct WordSeamInput {
  std::span<const int> previousTokens;
  std::span<const int> previousFrames;  // global
  std::span<const std::string> previousPieces;
  int anchorIndex = 0;
  std::span<const int> currentTokens;
  std::span<const int> currentFrames;  // global
  std::span<const std::string> currentPieces;
  std::span<const std::string> suppressedPieces;
  std::span<const int> suppressedFrames;  // global
  int frameSlack = WindowSeam::frameSlack;
  int wordFrameTolerance = WindowSeam::wordFrameTolerance;
};

struct WordSeamResolution {
  int withdrawnPreviousCount = 0;
  int droppedCurrentCount = 0;

  bool operator==(const WordSeamResolution&) const = default;
};
// (0, 0) when the stage does not apply.
WordSeamResolution resolveWordSeam(const WordSeamInput& input);

// ---- The token stage.

using TokenMatch = std::function<bool(const TimedToken&, const TimedToken&)>;

// Paired when the frames are present and as many as the ids; otherwise every frame is -1.
std::vector<TimedToken> timedTokens(std::span<const int> ids,
                                    std::optional<std::span<const int>> frames);
bool timedTokensMatch(const TimedToken& a, const TimedToken& b, int tolerance);
// The longest run (2 up to maxLength) that ends `previous` and starts `current`.
std::optional<int> findExactSuffixPrefixOverlap(std::span<const TimedToken> previous,
                                                std::span<const TimedToken> current, int maxLength,
                                                const TokenMatch& match);

struct DuplicateSequence {
  int previousStart = 0;
  int currentStart = 0;
  int length = 0;

  bool operator==(const DuplicateSequence&) const = default;
};
// The longest run of at least 2 tokens near the end of `previous` that `current` repeats starting
// before `startBound`; then the earliest previous start, then the earliest current start.
std::optional<DuplicateSequence> findDuplicateTokenSequence(std::span<const TimedToken> previous,
                                                            std::span<const TimedToken> current,
                                                            int maxLength, int startBound,
                                                            const TokenMatch& match);

}  // namespace corvane::WindowSeam
