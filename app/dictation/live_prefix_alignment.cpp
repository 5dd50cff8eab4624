#include "app/dictation/live_prefix_alignment.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "app/dictation/live_typing_text.h"
#include "platform/text/characters.h"
#include "platform/text/text_case.h"

namespace sayl {
namespace {

// A word that takes part in the comparison, with the byte offset just after its last character.
struct AlignedWord {
  std::string form;
  std::size_t end = 0;
};

// The words of `text` (runs of characters between white space) whose comparison form is not
// empty, in order.
std::vector<AlignedWord> comparisonWords(std::string_view text) {
  std::vector<AlignedWord> words;
  std::size_t offset = 0;
  std::size_t wordStart = 0;
  bool inWord = false;
  const auto endWord = [&](std::size_t end) {
    std::string form = alignmentWord(text.substr(wordStart, end - wordStart));
    if (!form.empty()) words.push_back({std::move(form), end});
    inWord = false;
  };
  for (const std::string_view character : platform::text::graphemes(text)) {
    if (platform::text::isWhitespace(character)) {
      if (inWord) endWord(offset);
    } else if (!inWord) {
      inWord = true;
      wordStart = offset;
    }
    offset += character.size();
  }
  if (inWord) endWord(offset);
  return words;
}

}  // namespace

std::string alignmentWord(std::string_view word) {
  const std::string lowered = platform::text::lowercased(word);
  std::string form;
  for (const std::string_view character : platform::text::graphemes(lowered)) {
    if (isWordCharacter(character)) form += character;
  }
  return form;
}

std::optional<std::string> alignWithLivePrefix(std::string_view text, std::string_view consumed) {
  if (const auto rest = textAfterCharacterPrefix(text, consumed)) return std::string(*rest);

  const std::vector<AlignedWord> consumedWords = comparisonWords(consumed);
  const std::size_t n = consumedWords.size();
  if (n == 0) return std::string(text);
  const std::vector<AlignedWord> textWords = comparisonWords(text);
  const std::size_t m = textWords.size();
  if (m == 0) return std::string();

  std::size_t mismatch = 0;
  while (mismatch < n && mismatch < m && consumedWords[mismatch].form == textWords[mismatch].form) {
    ++mismatch;
  }

  std::size_t lastAligned = 0;
  if (mismatch == n) {
    lastAligned = n - 1;
  } else {
    // The last consumed words, searched a little further on: the recognizer revised an earlier
    // word, or added a few.
    const std::size_t anchorLength = n >= 2 ? 2 : 1;
    const std::size_t windowEnd = std::min(n + 3, m);
    if (mismatch + anchorLength > windowEnd) return std::nullopt;
    std::optional<std::size_t> found;
    for (std::size_t start = mismatch; start + anchorLength <= windowEnd; ++start) {
      bool matches = true;
      for (std::size_t index = 0; index < anchorLength && matches; ++index) {
        matches = textWords[start + index].form == consumedWords[n - anchorLength + index].form;
      }
      if (!matches) continue;
      if (found) return std::nullopt;  // ambiguous
      found = start;
    }
    if (!found) return std::nullopt;
    lastAligned = *found + anchorLength - 1;
  }
  return std::string(text.substr(textWords[lastAligned].end));
}

}  // namespace sayl
