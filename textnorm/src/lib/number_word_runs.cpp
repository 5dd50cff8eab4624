#include "textnorm/src/lib/number_word_runs.h"

#include <algorithm>
#include <array>
#include <string>

#include "textnorm/src/itn/en/cardinal.h"

namespace textnorm {

namespace {

constexpr std::array<std::string_view, 12> kDigitWords = {
    "o", "oh", "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};

bool equalsIgnoringAsciiCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

std::string asciiLowercase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

bool is_digit_word(std::string_view word) {
  return std::any_of(kDigitWords.begin(), kDigitWords.end(), [word](std::string_view digit) {
    return equalsIgnoringAsciiCase(word, digit);
  });
}

std::vector<bool> digit_word_tokens(const std::vector<SentenceToken>& tokens) {
  std::vector<bool> digitWords;
  digitWords.reserve(tokens.size());
  for (const SentenceToken& token : tokens) digitWords.push_back(is_digit_word(token.text));
  return digitWords;
}

std::vector<bool> tens_pair_run_tokens(const std::vector<SentenceToken>& tokens) {
  std::vector<bool> marked(tokens.size(), false);
  std::size_t start = 0;
  while (start < tokens.size()) {
    std::size_t end = start;
    bool tensPair = false;
    bool afterTens = false;
    for (; end < tokens.size(); ++end) {
      const std::string word = asciiLowercase(tokens[end].text);
      if (!is_unit_word(word) && !is_tens_word(word) && !is_scale_word(word)) break;
      tensPair = tensPair || (afterTens && is_tens_word(word));
      afterTens = is_tens_word(word);
    }
    if (tensPair) std::fill(marked.begin() + start, marked.begin() + end, true);
    start = end == start ? start + 1 : end;
  }
  return marked;
}

bool cuts_word_run(const std::vector<bool>& marked, std::size_t begin, std::size_t end) {
  const bool cutsAtStart = begin > 0 && marked[begin - 1] && marked[begin];
  const bool cutsAtEnd = end < marked.size() && marked[end - 1] && marked[end];
  return cutsAtStart || cutsAtEnd;
}

}  // namespace textnorm
