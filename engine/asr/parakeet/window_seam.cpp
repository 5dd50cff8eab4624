#include "engine/asr/parakeet/window_seam.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdlib>

#include "platform/text/text_case.h"

namespace corvane::WindowSeam {

namespace {

constexpr std::string_view wordMarker = "\u2581";
constexpr std::string_view rightSingleQuote = "\u2019";

// Calls `visit(scalar, begin, end)` for each scalar of `text`; an ill-formed sequence reads as a
// negative scalar, which is neither white space nor punctuation.
template <typename Visit>
void forEachScalar(std::string_view text, Visit visit) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t at = 0;
  while (at < length) {
    const std::int32_t begin = at;
    UChar32 scalar = 0;
    U8_NEXT(bytes, at, length, scalar);
    if (!visit(scalar, static_cast<std::size_t>(begin), static_cast<std::size_t>(at))) return;
  }
}

bool isHorizontalWhitespace(UChar32 scalar) {
  return scalar == '\t' || (scalar >= 0 && u_charType(scalar) == U_SPACE_SEPARATOR);
}

bool isPunctuation(UChar32 scalar) { return scalar >= 0 && u_ispunct(scalar); }

// `text` without leading and trailing scalars for which `strip` holds.
template <typename Strip>
std::string_view stripped(std::string_view text, Strip strip) {
  std::size_t first = text.size();
  std::size_t last = 0;
  forEachScalar(text, [&](UChar32 scalar, std::size_t begin, std::size_t end) {
    if (!strip(scalar)) {
      first = std::min(first, begin);
      last = end;
    }
    return true;
  });
  return first < last ? text.substr(first, last - first) : std::string_view();
}

std::string replacingAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    if (text.compare(at, from.size(), from) == 0) {
      result += to;
      at += from.size();
    } else {
      result += text[at++];
    }
  }
  return result;
}

// A piece that continues the word before it: no word-start mark, and letters (or nothing).
bool continuesWord(std::string_view piece) {
  if (isWordStartPiece(piece)) return false;
  const std::string pieceCore = core(piece);
  return pieceCore.empty() || containsNonPunctuation(pieceCore);
}

std::string normalizedSlice(std::span<const std::string> pieces, std::size_t begin,
                            std::size_t end) {
  return normalizedWordText(pieces.subspan(begin, end - begin));
}

int absoluteDifference(int a, int b) { return std::abs(a - b); }

}  // namespace

bool isWordStartPiece(std::string_view piece) {
  return piece.starts_with(wordMarker) || piece.starts_with(' ');
}

std::string core(std::string_view piece) {
  if (piece.starts_with(wordMarker)) piece.remove_prefix(wordMarker.size());
  return std::string(stripped(piece, isHorizontalWhitespace));
}

bool containsNonPunctuation(std::string_view text) {
  bool found = false;
  forEachScalar(text, [&](UChar32 scalar, std::size_t, std::size_t) {
    found = !isPunctuation(scalar);
    return !found;
  });
  return found;
}

bool isPunctuationOnlyPiece(std::string_view piece) {
  const std::string pieceCore = core(piece);
  return !pieceCore.empty() && !containsNonPunctuation(pieceCore);
}

bool isJoiner(std::string_view piece) {
  return piece == "'" || piece == rightSingleQuote || piece == "-";
}

bool startsNewWord(std::span<const std::string> pieces, std::size_t index) {
  if (index >= pieces.size() || !isWordStartPiece(pieces[index])) return false;
  if (!isPunctuationOnlyPiece(pieces[index])) return true;
  const std::string bare =
      std::string(stripped(replacingAll(pieces[index], wordMarker, ""), isHorizontalWhitespace));
  return isJoiner(bare) && index + 1 < pieces.size() && !isWordStartPiece(pieces[index + 1]) &&
         !isPunctuationOnlyPiece(pieces[index + 1]);
}

std::size_t wordEndIndex(std::span<const std::string> pieces, std::size_t start) {
  std::size_t at = start + 1;
  while (at < pieces.size()) {
    if (continuesWord(pieces[at])) {
      at += 1;
    } else if (isWordStartPiece(pieces[at])) {
      break;
    } else if (isJoiner(pieces[at]) && at + 1 < pieces.size() && continuesWord(pieces[at + 1])) {
      at += 2;
    } else {
      break;
    }
  }
  return at;
}

std::string normalizedWordText(std::span<const std::string> pieces) {
  std::string joined;
  for (const std::string& piece : pieces) joined += piece;
  joined = replacingAll(replacingAll(joined, wordMarker, " "), rightSingleQuote, "'");
  const std::string lower = platform::text::lowercased(joined);
  return std::string(stripped(lower, [](UChar32 scalar) {
    return isHorizontalWhitespace(scalar) || isPunctuation(scalar);
  }));
}

std::vector<WordAtFrame> wordsWithFrames(std::span<const std::string> pieces,
                                         std::span<const int> frames, std::size_t limit) {
  const std::size_t end = std::min({pieces.size(), frames.size(), limit});
  std::vector<WordAtFrame> words;
  std::size_t at = 0;
  while (at < end) {
    if (startsNewWord(pieces, at)) {
      const std::size_t wordEnd = std::min(wordEndIndex(pieces, at), end);
      words.push_back({normalizedSlice(pieces, at, wordEnd), frames[at]});
      at = wordEnd;
    } else {
      ++at;
    }
  }
  return words;
}

std::vector<std::string> firstWordPieces(std::span<const std::string> pieces) {
  for (std::size_t at = 0; at < pieces.size(); ++at) {
    if (startsNewWord(pieces, at)) {
      return {pieces.begin() + static_cast<std::ptrdiff_t>(at),
              pieces.begin() + static_cast<std::ptrdiff_t>(wordEndIndex(pieces, at))};
    }
  }
  return {};
}

std::optional<std::size_t> lastWordStartIndex(std::span<const std::string> pieces) {
  for (std::size_t at = pieces.size(); at-- > 1;) {
    if (isWordStartPiece(pieces[at])) return at;
  }
  return std::nullopt;
}

WordSeamResolution resolveWordSeam(const WordSeamInput& input) {
  const auto& previous = input.previousTokens;
  const auto& previousFrames = input.previousFrames;
  const auto& previousPieces = input.previousPieces;
  const auto& currentFrames = input.currentFrames;
  const auto& currentPieces = input.currentPieces;
  const std::size_t n = currentPieces.size();
  const auto k = static_cast<std::size_t>(std::max(input.anchorIndex, 0));
  if (input.anchorIndex <= 0 || previous.size() <= k || previousFrames.size() != previous.size() ||
      previousPieces.size() != previous.size() || currentFrames.size() != n ||
      input.currentTokens.size() != n || n == 0) {
    return {};
  }
  const int anchor = previousFrames[k];
  const int lastPrevious = previousFrames.back();
  const int lastCurrent = currentFrames[n - 1];

  // Continuation pieces of a word the previous window cut off.
  std::size_t cutWordEnd = 0;
  while (cutWordEnd < n && !isWordStartPiece(currentPieces[cutWordEnd])) {
    if (continuesWord(currentPieces[cutWordEnd])) {
      cutWordEnd += 1;
    } else if (isJoiner(currentPieces[cutWordEnd]) && cutWordEnd + 1 < n &&
               continuesWord(currentPieces[cutWordEnd + 1])) {
      cutWordEnd += 2;
    } else {
      break;
    }
  }

  // Words the previous text already holds, heard again at about the same frame.
  const std::vector<WordAtFrame> previousWords = wordsWithFrames(previousPieces, previousFrames, k);
  std::size_t at = cutWordEnd;
  while (at < n) {
    const bool startsWord = startsNewWord(currentPieces, at);
    if (isPunctuationOnlyPiece(currentPieces[at]) && !startsWord && currentFrames[at] <= anchor) {
      ++at;
      continue;
    }
    if (!startsWord) break;
    const std::size_t end = wordEndIndex(currentPieces, at);
    const std::string text = normalizedSlice(currentPieces, at, end);
    if (currentFrames[at] > anchor + input.frameSlack || text.empty()) break;
    const bool heard = std::any_of(previousWords.begin(), previousWords.end(), [&](const auto& w) {
      return w.text == text &&
             absoluteDifference(w.frame, currentFrames[at]) <= input.wordFrameTolerance;
    });
    if (!heard) break;
    at = end;
  }
  const std::size_t afterRepeats = at;

  const std::string tail = normalizedSlice(previousPieces, k, previousPieces.size());
  std::optional<std::size_t> nextWord;
  for (std::size_t i = afterRepeats; i < n; ++i) {
    if (startsNewWord(currentPieces, i)) {
      nextWord = i;
      break;
    }
  }
  const std::vector<std::string> firstPieces = firstWordPieces(currentPieces.subspan(afterRepeats));
  const std::string first = normalizedWordText(firstPieces);

  const bool withdrawsTail =
      lastCurrent > lastPrevious + input.frameSlack && nextWord && !first.empty() &&
      !tail.empty() && first != tail &&
      currentFrames[*nextWord] <= lastPrevious + input.frameSlack &&
      (first.starts_with(tail) || cutWordEnd == 0 || currentFrames[0] < anchor);
  const int withdrawn = withdrawsTail ? static_cast<int>(previous.size() - k) : 0;
  const std::size_t keptCount = withdrawsTail ? k : previous.size();
  const int lastKept = keptCount > 0 ? previousFrames[keptCount - 1] : -1;

  bool suppressedMatch = false;
  if (input.suppressedPieces.size() == input.suppressedFrames.size()) {
    const auto words = wordsWithFrames(input.suppressedPieces, input.suppressedFrames,
                                       input.suppressedPieces.size());
    suppressedMatch = std::any_of(words.begin(), words.end(), [&](const WordAtFrame& word) {
      return word.text == tail &&
             absoluteDifference(word.frame, anchor) <= input.wordFrameTolerance;
    });
  }

  // The new window's first word repeats the kept tail word: it goes, with the punctuation right
  // after it when the previous text ended on punctuation.
  std::size_t start = afterRepeats;
  if (!withdrawsTail && !suppressedMatch && nextWord && first == tail &&
      absoluteDifference(currentFrames[*nextWord], anchor) <= input.wordFrameTolerance) {
    start = wordEndIndex(currentPieces, *nextWord);
    if (isPunctuationOnlyPiece(previousPieces.back())) {
      while (start < n && isPunctuationOnlyPiece(currentPieces[start]) &&
             !startsNewWord(currentPieces, start)) {
        ++start;
      }
    }
  }

  // Tokens the kept text already has at about the same frame.
  at = start;
  while (at < n) {
    const bool startsWord = startsNewWord(currentPieces, at);
    if (isPunctuationOnlyPiece(currentPieces[at]) && !startsWord && currentFrames[at] <= anchor) {
      ++at;
      continue;
    }
    if (currentFrames[at] > lastKept + input.frameSlack) break;
    const std::size_t end = startsWord ? wordEndIndex(currentPieces, at) : at + 1;
    if (keptCount == 0) break;
    bool allKept = true;
    for (std::size_t j = at; j < end && allKept; ++j) {
      bool found = false;
      for (std::size_t p = 0; p < keptCount && !found; ++p) {
        found = previous[p] == input.currentTokens[j] &&
                absoluteDifference(previousFrames[p], currentFrames[j]) <= input.wordFrameTolerance;
      }
      allKept = found;
    }
    if (!allKept) break;
    at = end;
  }
  return {withdrawn, static_cast<int>(at)};
}

std::vector<TimedToken> timedTokens(std::span<const int> ids,
                                    std::optional<std::span<const int>> frames) {
  const bool paired = frames && frames->size() == ids.size();
  std::vector<TimedToken> tokens;
  tokens.reserve(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    tokens.push_back({ids[i], paired ? (*frames)[i] : -1});
  }
  return tokens;
}

bool timedTokensMatch(const TimedToken& a, const TimedToken& b, int tolerance) {
  return a.id == b.id && (a.timestamp < 0 || b.timestamp < 0 ||
                          absoluteDifference(a.timestamp, b.timestamp) <= tolerance);
}

std::optional<int> findExactSuffixPrefixOverlap(std::span<const TimedToken> previous,
                                                std::span<const TimedToken> current, int maxLength,
                                                const TokenMatch& match) {
  const int longest =
      std::min({static_cast<int>(previous.size()), static_cast<int>(current.size()), maxLength});
  for (int length = longest; length >= 2; --length) {
    const auto tail = previous.subspan(previous.size() - static_cast<std::size_t>(length));
    if (std::equal(tail.begin(), tail.end(), current.begin(), match)) return length;
  }
  return std::nullopt;
}

std::optional<DuplicateSequence> findDuplicateTokenSequence(std::span<const TimedToken> previous,
                                                            std::span<const TimedToken> current,
                                                            int maxLength, int startBound,
                                                            const TokenMatch& match) {
  const auto previousCount = static_cast<int>(previous.size());
  const auto currentCount = static_cast<int>(current.size());
  if (previousCount < 2 || currentCount < 2 || maxLength < 2 || startBound < 0) {
    return std::nullopt;
  }
  const int firstStart = std::max(0, previousCount - maxLength);
  for (int length = std::min(maxLength, currentCount); length >= 2; --length) {
    for (int previousStart = firstStart; previousStart <= previousCount - length; ++previousStart) {
      const int currentStarts = std::min(currentCount - length + 1, startBound);
      for (int currentStart = 0; currentStart < currentStarts; ++currentStart) {
        const auto run = previous.subspan(static_cast<std::size_t>(previousStart),
                                          static_cast<std::size_t>(length));
        if (std::equal(run.begin(), run.end(),
                       current.begin() + static_cast<std::ptrdiff_t>(currentStart), match)) {
          return DuplicateSequence{previousStart, currentStart, length};
        }
      }
    }
  }
  return std::nullopt;
}

}  // namespace corvane::WindowSeam
