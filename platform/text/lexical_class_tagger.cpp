#include "platform/text/lexical_class_tagger.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <climits>
#include <string_view>

#include "platform/text/text_case.h"

namespace platform::text {

namespace {

constexpr std::array<std::string_view, 19> kDeterminers = {
    "the", "a",  "an", "this", "that", "these", "those", "each",  "every", "some",
    "any", "no", "my", "your", "his",  "its",   "our",   "their", "her"};
constexpr std::array<std::string_view, 10> kSubjectPronouns = {"i",  "you",  "he", "she", "it",
                                                               "we", "they", "me", "us",  "them"};
constexpr std::array<std::string_view, 18> kPrepositions = {
    "of",   "in",    "on",   "at",    "by",    "for",    "with",    "from",    "to",
    "into", "about", "over", "under", "after", "before", "between", "through", "without"};
constexpr std::array<std::string_view, 8> kConjunctions = {"and",     "or", "but",   "so",
                                                           "because", "if", "while", "nor"};
constexpr std::array<std::string_view, 21> kAuxiliaries = {
    "is",    "are",    "was", "were",  "be",   "been", "am",   "will", "would", "can", "could",
    "shall", "should", "may", "might", "must", "do",   "does", "did",  "have",  "has"};
constexpr std::array<std::string_view, 11> kNumberWords = {
    "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

bool isWordScalar(UChar32 scalar) {
  const int8_t type = u_charType(scalar);
  return u_isalnum(scalar) || type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK ||
         scalar == '\'' || scalar == 0x2019;
}

// Dictated text is mostly ASCII, which needs no case mapping tables.
std::string lowercasedWord(std::string_view word) {
  const bool ascii = std::all_of(word.begin(), word.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) return lowercased(word);
  std::string lowered(word);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

// The class a word has by itself; none for an open word, which its neighbour decides.
std::optional<NLTag> closedClass(std::string_view word) {
  if (listed(kDeterminers, word)) return NLTag::determiner;
  if (listed(kSubjectPronouns, word)) return NLTag::pronoun;
  if (listed(kPrepositions, word)) return NLTag::preposition;
  if (listed(kConjunctions, word)) return NLTag::conjunction;
  if (listed(kAuxiliaries, word)) return NLTag::verb;
  if (listed(kNumberWords, word)) return NLTag::number;
  return std::nullopt;
}

NLTag openClass(std::string_view word, std::string_view previous) {
  if (listed(kDeterminers, previous)) return NLTag::noun;
  if (word.size() > 3 && word.ends_with("ly")) return NLTag::adverb;
  if (previous == "to" || listed(kSubjectPronouns, previous) || listed(kAuxiliaries, previous)) {
    return NLTag::verb;
  }
  return NLTag::otherWord;
}

}  // namespace

void LexicalClassTagger::setString(std::string text) {
  text_ = std::move(text);
  units_.clear();
  std::string previousWord;
  const auto length = static_cast<int32_t>(std::min<std::size_t>(text_.size(), INT32_MAX));
  int32_t offset = 0;
  while (offset < length) {
    const int32_t begin = offset;
    UChar32 scalar = 0;
    U8_NEXT(text_.data(), offset, length, scalar);
    if (scalar >= 0 && u_isUWhiteSpace(scalar)) {
      continue;
    }
    if (scalar < 0 || !isWordScalar(scalar)) {
      units_.push_back(
          {static_cast<std::size_t>(begin), static_cast<std::size_t>(offset), NLTag::punctuation});
      previousWord.clear();
      continue;
    }
    int32_t end = offset;
    while (end < length) {
      int32_t next = end;
      U8_NEXT(text_.data(), next, length, scalar);
      if (scalar < 0 || !isWordScalar(scalar)) break;
      end = next;
    }
    offset = end;
    const std::string word = lowercasedWord(std::string_view(text_).substr(begin, end - begin));
    NLTag tag = NLTag::otherWord;
    if (word.front() >= '0' && word.front() <= '9') {
      tag = NLTag::number;
    } else if (const std::optional<NLTag> closed = closedClass(word)) {
      tag = *closed;
    } else {
      tag = openClass(word, previousWord);
    }
    units_.push_back({static_cast<std::size_t>(begin), static_cast<std::size_t>(end), tag});
    previousWord = word;
  }
}

std::optional<NLTag> LexicalClassTagger::lexicalClassAt(std::size_t offset) const {
  for (const WordUnit& unit : units_) {
    if (offset >= unit.begin && offset < unit.end) return unit.tag;
  }
  return std::nullopt;
}

std::unique_ptr<NLTagger> makeLexicalClassTagger() {
  return std::make_unique<LexicalClassTagger>();
}

}  // namespace platform::text
