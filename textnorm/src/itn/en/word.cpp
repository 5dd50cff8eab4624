#include "textnorm/src/itn/en/word.h"

#include <algorithm>
#include <vector>

#include "textnorm/src/itn/en/cardinal.h"
#include "textnorm/src/itn/en/spoken_text.h"

namespace textnorm {
namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_ascii_punctuation(char c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

std::optional<std::string> letters_and_number(std::string_view text) {
  const std::vector<std::string_view> words = split_whitespace(text);
  if (words.size() < 2) return std::nullopt;
  // A bare scale word is a quantity, not the number of a code: "a hundred" is no "a100".
  if (is_scale_word(lowercase(words.back()))) return std::nullopt;
  const auto value = parse_cardinal_64(words.back());
  if (!value) return std::nullopt;
  std::string letters;
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i].size() != 1 || !is_ascii_letter(words[i][0])) return std::nullopt;
    letters += words[i][0];
  }
  return letters + int64_text(*value);
}

}  // namespace

std::optional<std::string> normalize_word(std::string_view text) {
  if (auto code = letters_and_number(text)) return code;
  if (text.size() < 2 || !is_ascii_punctuation(text.back())) return std::nullopt;
  const auto number = normalize_cardinal(text.substr(0, text.size() - 1), parse_cardinal);
  if (!number) return std::nullopt;
  return *number + " " + text.back();
}

}  // namespace textnorm
