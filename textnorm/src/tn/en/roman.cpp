#include "textnorm/src/tn/en/roman.h"

#include <algorithm>
#include <array>

#include "textnorm/src/lib/whitespace.h"
#include "textnorm/src/tn/en/ascii.h"
#include "textnorm/src/tn/en/number_words.h"
#include "textnorm/src/tn/en/ordinal.h"

namespace textnorm {
namespace {

int romanDigit(char c) {
  switch (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) {
    case 'I':
      return 1;
    case 'V':
      return 5;
    case 'X':
      return 10;
    case 'L':
      return 50;
    case 'C':
      return 100;
    case 'D':
      return 500;
    case 'M':
      return 1000;
    default:
      return 0;
  }
}

// The title words after which a numeral numbers a part, a war or a game, said as a cardinal
// ("World War II" World War two); the English grammar's title words
// (resources/grammars/en/roman_numerals.tsv) are these but "paragraph".
constexpr std::array<std::string_view, 22> kCardinalKeywords = {
    "act",    "article",   "book",  "bowl",  "chapter", "class", "episode", "grade",
    "level",  "paragraph", "part",  "phase", "round",   "scene", "season",  "section",
    "series", "stage",     "title", "type",  "volume",  "war"};

}  // namespace

std::optional<std::int64_t> roman_value(std::string_view numeral) {
  if (numeral.empty()) return std::nullopt;
  // Each digit adds at most 1000, so any numeral that fits in memory fits in 64 bits.
  std::int64_t value = 0;
  int largest = 0;
  for (auto c = numeral.rbegin(); c != numeral.rend(); ++c) {
    const int digit = romanDigit(*c);
    if (digit == 0) return std::nullopt;
    if (digit < largest) {
      value -= digit;
    } else {
      value += digit;
      largest = digit;
    }
  }
  return value;
}

std::optional<std::string> tn_roman(std::string_view span) {
  const std::string_view text = trim_whitespace(span);
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view word = text.substr(0, space);
  const std::string_view numeral = trim_whitespace(text.substr(space + 1));
  const auto value = roman_value(numeral);
  if (!value) return std::nullopt;
  std::string lower(word);
  std::transform(lower.begin(), lower.end(), lower.begin(), ascii_lower);
  // Of single letters only I, V and X number a part: "Grade C" is a mark, no hundred.
  const bool partNumeral =
      numeral.size() >= 2 || std::string_view("IVXivx").find(numeral) != std::string_view::npos;
  if (partNumeral && std::find(kCardinalKeywords.begin(), kCardinalKeywords.end(), lower) !=
                         kCardinalKeywords.end()) {
    return std::string(word) + " " + number_to_words(*value);
  }
  const bool name =
      word.size() >= 2 && word.front() >= 'A' && word.front() <= 'Z' &&
      std::all_of(word.begin() + 1, word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  if (numeral.size() <= 1 || !name) return std::nullopt;
  return std::string(word) + " the " + ordinal_words(*value);
}

}  // namespace textnorm
