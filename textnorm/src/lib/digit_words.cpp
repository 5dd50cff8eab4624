#include "textnorm/src/lib/digit_words.h"

#include <array>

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

}  // namespace

bool is_digit_word(std::string_view word) {
  for (const std::string_view digit : kDigitWords) {
    if (equalsIgnoringAsciiCase(word, digit)) return true;
  }
  return false;
}

bool cuts_digit_word_run(const std::vector<SentenceToken>& tokens, std::size_t begin,
                         std::size_t end) {
  const bool cutsAtStart =
      begin > 0 && is_digit_word(tokens[begin - 1].text) && is_digit_word(tokens[begin].text);
  const bool cutsAtEnd =
      end < tokens.size() && is_digit_word(tokens[end - 1].text) && is_digit_word(tokens[end].text);
  return cutsAtStart || cutsAtEnd;
}

}  // namespace textnorm
