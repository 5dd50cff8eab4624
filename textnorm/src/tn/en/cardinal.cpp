#include "textnorm/src/tn/en/cardinal.h"

#include <algorithm>

#include "textnorm/src/lib/whitespace.h"
#include "textnorm/src/tn/en/ascii.h"
#include "textnorm/src/tn/en/number_words.h"

namespace textnorm {

std::optional<std::string> tn_cardinal(std::string_view span) {
  std::string_view text = trim_whitespace(span);
  if (text.empty()) return std::nullopt;
  const bool negative = text.front() == '-';
  if (negative) text.remove_prefix(1);
  const bool digitsAndCommas =
      std::all_of(text.begin(), text.end(), [](char c) { return c == ',' || is_ascii_digit(c); });
  const bool anyDigit = std::any_of(text.begin(), text.end(), is_ascii_digit);
  if (!digitsAndCommas || !anyDigit) return std::nullopt;
  const bool hasComma = text.find(',') != std::string_view::npos;
  if (!negative && !hasComma && text.size() >= 2 && (text.size() >= 5 || text.front() == '0')) {
    return digits_to_words(text);
  }
  // Commas that do not separate thousands ("1,2,3") make no number.
  const auto digits = strip_group_commas(text);
  if (!digits) return std::nullopt;
  const auto value = parse_whole_number(*digits);
  if (!value) return std::nullopt;
  const std::string words = number_to_words_and(*value);
  return negative ? "minus " + words : words;
}

}  // namespace textnorm
