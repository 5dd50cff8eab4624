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

std::vector<bool> digit_word_tokens(const std::vector<SentenceToken>& tokens) {
  std::vector<bool> digitWords;
  digitWords.reserve(tokens.size());
  for (const SentenceToken& token : tokens) digitWords.push_back(is_digit_word(token.text));
  return digitWords;
}

bool cuts_digit_word_run(const std::vector<bool>& digit_words, std::size_t begin, std::size_t end) {
  const bool cutsAtStart = begin > 0 && digit_words[begin - 1] && digit_words[begin];
  const bool cutsAtEnd = end < digit_words.size() && digit_words[end - 1] && digit_words[end];
  return cutsAtStart || cutsAtEnd;
}

}  // namespace textnorm
