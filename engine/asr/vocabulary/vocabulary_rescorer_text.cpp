#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <set>

#include "engine/asr/vocabulary/vocabulary_rescorer.h"
#include "engine/foundation/string_utils.h"
#include "platform/text/characters.h"
#include "platform/text/text_case.h"

namespace corvane {
namespace {

using IndexRange = VocabularyRescorer::IndexRange;

void appendUtf8Scalar(std::string& text, UChar32 c) {
  char bytes[U8_MAX_LENGTH];
  std::int32_t length = 0;
  UBool error = false;
  U8_APPEND(bytes, length, U8_MAX_LENGTH, c, error);
  if (!error) text.append(bytes, static_cast<std::size_t>(length));
}

UChar32 firstScalar(std::string_view character) {
  std::int32_t i = 0;
  UChar32 c = 0;
  U8_NEXT(character.data(), i, static_cast<std::int32_t>(character.size()), c);
  return c;
}

bool isOneOf(std::string_view character, std::initializer_list<std::string_view> set) {
  return std::find(set.begin(), set.end(), character) != set.end();
}

bool isOpeningQuote(std::string_view c) {
  return isOneOf(c, {"\"", "\u201C", "\u00AB", "\u2039", "\u300C", "\u300E"});
}

bool isClosingQuoteOrTrailingPunctuation(std::string_view c) {
  return isOneOf(c, {"\"", "\u201D", "\u00BB", "\u203A", "\u300D", "\u300F", ".", ",", ";",
                     "\u2026", "\u3002", "\u3001", "\uFF1B"});
}

bool isLetterOrNumber(std::string_view character) {
  const UChar32 c = firstScalar(character);
  return c >= 0 && (u_isalpha(c) || (U_MASK(u_charType(c)) & U_GC_N_MASK) != 0);
}

// Letters and numbers, a few symbols that live inside words, and clusters of marks with a math or
// currency symbol.
bool isWordCharacter(std::string_view character) {
  if (isLetterOrNumber(character)) return true;
  if (isOneOf(character,
              {"#", ".", "@", "%", "&", "*", "/", "\\", "_", "-", "'", "^", "`", "\u2019"})) {
    return true;
  }
  bool anySymbol = false;
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(character.size());
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(character.data(), i, length, c);
    const std::uint32_t mask = U_MASK(u_charType(c));
    if ((mask & (U_GC_SM_MASK | U_GC_SC_MASK)) != 0) {
      anySymbol = true;
    } else if ((mask & U_GC_M_MASK) == 0) {
      return false;
    }
  }
  return anySymbol;
}

}  // namespace

std::string VocabularyRescorer::normalizeForMatching(std::string_view text) {
  const std::string lowered = platform::text::lowercased(text);
  std::string output;
  bool lastWasSpace = false;
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(lowered.size());
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(lowered.data(), i, length, c);
    if (c < 0) continue;
    const std::uint32_t mask = U_MASK(u_charType(c));
    if ((mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0 || c == '\'' || c == '-') {
      appendUtf8Scalar(output, c);
      lastWasSpace = false;
    } else if ((c == '\t' || c == '\n' || c == ' ') && !output.empty() && !lastWasSpace) {
      output += ' ';
      lastWasSpace = true;
    }
  }
  return std::string(platform::text::trimmingWhitespace(output));
}

std::vector<VocabularyRescorer::NormalizedForm> VocabularyRescorer::normalizedForms(
    std::string_view text, std::span<const std::string> aliases) {
  std::vector<NormalizedForm> forms;
  std::set<std::string> seen;
  const auto add = [&](std::string_view source, std::optional<std::string> alias) {
    std::string normalized = normalizeForMatching(source);
    if (normalized.empty() || !seen.insert(normalized).second) return;
    int words = 0;
    bool inWord = false;
    for (char c : normalized) {
      if (c == ' ') {
        inWord = false;
      } else if (!inWord) {
        inWord = true;
        ++words;
      }
    }
    forms.push_back({std::move(normalized), words, std::move(alias)});
  };
  add(text, std::nullopt);
  for (const std::string& alias : aliases) add(alias, alias);
  return forms;
}

std::vector<VocabularyRescorer::NormalizedForm> VocabularyRescorer::termNormalizedForms(
    const CustomVocabularyTerm& term) const {
  std::vector<std::string> aliases;
  for (const CustomVocabularyTerm& other : vocabulary_.terms) {
    if (other.textLowercased() == term.textLowercased() && other.aliases()) {
      aliases.insert(aliases.end(), other.aliases()->begin(), other.aliases()->end());
    }
  }
  if (term.aliases()) aliases.insert(aliases.end(), term.aliases()->begin(), term.aliases()->end());
  return normalizedForms(term.text(), aliases);
}

std::set<std::string> VocabularyRescorer::vocabularyNormalizedForms() const {
  std::set<std::string> forms;
  const auto add = [&](std::string_view text) {
    std::string normalized = normalizeForMatching(text);
    if (!normalized.empty()) forms.insert(std::move(normalized));
  };
  for (const CustomVocabularyTerm& term : vocabulary_.terms) {
    add(term.text());
    if (term.aliases()) {
      for (const std::string& alias : *term.aliases()) add(alias);
    }
  }
  return forms;
}

float VocabularyRescorer::stringSimilarity(std::string_view a, std::string_view b) {
  const std::string lowerA = platform::text::lowercased(a);
  const std::string lowerB = platform::text::lowercased(b);
  // Every pass compares each term with each word: ASCII without CR LF is one character a byte,
  // compared without splitting into clusters.
  const auto bytewise = [](const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; });
  };
  if (bytewise(lowerA) && bytewise(lowerB)) {
    const std::size_t longest = std::max(lowerA.size(), lowerB.size());
    if (longest == 0) return 1.0f;
    const std::size_t distance = StringUtils::levenshteinDistance(std::span<const char>(lowerA),
                                                                  std::span<const char>(lowerB));
    return 1.0f - static_cast<float>(distance) / static_cast<float>(longest);
  }
  const std::vector<std::string> left = StringUtils::characters(lowerA);
  const std::vector<std::string> right = StringUtils::characters(lowerB);
  const std::size_t longest = std::max(left.size(), right.size());
  if (longest == 0) return 1.0f;
  const std::size_t distance = StringUtils::levenshteinDistance(left, right);
  return 1.0f - static_cast<float>(distance) / static_cast<float>(longest);
}

std::optional<std::string> VocabularyRescorer::utf8Substring(std::string_view text, int from,
                                                             int to) {
  if (from < 0 || from > to || static_cast<std::size_t>(to) > text.size()) return std::nullopt;
  const auto isBoundary = [&](int offset) {
    if (offset == 0 || static_cast<std::size_t>(offset) == text.size()) return true;
    std::size_t at = 0;
    for (std::string_view character : platform::text::graphemes(text)) {
      if (at == static_cast<std::size_t>(offset)) return true;
      at += character.size();
      if (at > static_cast<std::size_t>(offset)) return false;
    }
    return false;
  };
  if (!isBoundary(from) || !isBoundary(to)) return std::nullopt;
  return std::string(
      text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
}

std::vector<std::optional<IndexRange>> VocabularyRescorer::alignWordsToText(
    std::string_view text, std::span<const std::string> words) {
  const std::size_t wordCount = words.size();
  std::vector<std::optional<IndexRange>> none(wordCount);
  if (wordCount == 0) return {};
  if (std::any_of(words.begin(), words.end(), [](const auto& w) { return w.empty(); })) {
    return none;
  }

  // Positions are indices of characters; offsets[i] is the byte offset of character i.
  const std::vector<std::string_view> characters = platform::text::graphemes(text);
  const std::size_t end = characters.size();
  std::vector<std::size_t> offsets(end + 1, 0);
  for (std::size_t i = 0; i < end; ++i) offsets[i + 1] = offsets[i] + characters[i].size();
  const auto anchor = [&](std::size_t from) {
    while (from < end && !isLetterOrNumber(characters[from])) ++from;
    return from;
  };
  // The characters of the word when it matches exactly at `at`; none otherwise.
  const auto matchAt = [&](std::size_t at, std::string_view word) -> std::optional<std::size_t> {
    if (text.substr(offsets[at]).substr(0, word.size()) != word) return std::nullopt;
    const std::size_t byteEnd = offsets[at] + word.size();
    const auto it = std::lower_bound(offsets.begin(), offsets.end(), byteEnd);
    if (it == offsets.end() || *it != byteEnd) return std::nullopt;
    return static_cast<std::size_t>(it - offsets.begin());
  };

  struct State {
    std::size_t wordIndex;
    std::size_t cursor;
    auto operator<=>(const State&) const = default;
  };
  struct Frame {
    State state;
    std::size_t limit;
    std::optional<std::size_t> next;
    int alignmentsAtEntry;
  };
  std::set<State> failed;
  std::vector<Frame> stack{{{0, 0}, anchor(0), std::size_t{0}, 0}};
  std::vector<std::pair<std::size_t, std::size_t>> partial;
  std::vector<std::pair<std::size_t, std::size_t>> found;
  int foundCount = 0;
  while (!stack.empty() && foundCount < 2) {
    Frame& frame = stack.back();
    if (frame.state.wordIndex == wordCount) {
      if (frame.limit == end) {
        if (++foundCount == 1) found = partial;
      }
      stack.pop_back();
      if (!partial.empty()) partial.pop_back();
      continue;
    }
    if (!frame.next || *frame.next >= end) {
      if (foundCount == frame.alignmentsAtEntry) failed.insert(frame.state);
      stack.pop_back();
      if (!partial.empty()) partial.pop_back();
      continue;
    }
    const std::size_t p = *frame.next;
    frame.next = p < frame.limit ? std::optional<std::size_t>(p + 1) : std::nullopt;
    const std::size_t wordIndex = frame.state.wordIndex;
    const std::optional<std::size_t> matchEnd = matchAt(p, words[wordIndex]);
    if (!matchEnd) continue;
    const State reached{wordIndex + 1, *matchEnd};
    if (failed.contains(reached)) continue;
    partial.emplace_back(p, *matchEnd);
    stack.push_back({reached, anchor(*matchEnd), *matchEnd, foundCount});
  }
  if (foundCount != 1) return none;

  std::vector<std::optional<IndexRange>> ranges;
  for (auto [lo, hi] : found) {
    while (lo < hi && isOpeningQuote(characters[lo])) ++lo;
    while (lo < hi && isClosingQuoteOrTrailingPunctuation(characters[hi - 1])) --hi;
    if (lo >= hi || !isWordCharacter(characters[lo]) || !isWordCharacter(characters[hi - 1])) {
      ranges.emplace_back();
    } else {
      ranges.push_back(IndexRange{static_cast<int>(offsets[lo]), static_cast<int>(offsets[hi])});
    }
  }
  return ranges;
}

}  // namespace corvane
