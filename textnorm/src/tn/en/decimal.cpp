#include "textnorm/src/tn/en/decimal.h"

#include <algorithm>
#include <array>

#include "textnorm/src/lib/whitespace.h"
#include "textnorm/src/tn/en/ascii.h"
#include "textnorm/src/tn/en/number_words.h"

namespace textnorm {
namespace {

constexpr std::array<std::string_view, 6> kMagnitudeWords = {
    "billion", "million", "trillion", "quadrillion", "quintillion", "thousand"};
constexpr std::string_view kMagnitudeLetters = "KMBGT";

struct Magnitude {
  std::string_view number;
  std::string_view word;  // empty when there is none
};

Magnitude splitMagnitude(std::string_view text) {
  for (std::string_view word : kMagnitudeWords) {
    if (!text.ends_with(word)) continue;
    const std::string_view number = trim_whitespace_end(text.substr(0, text.size() - word.size()));
    if (!number.empty()) return {number, word};
  }
  if (text.size() >= 2 && kMagnitudeLetters.find(text.back()) != std::string_view::npos &&
      text[text.size() - 2] == ' ') {
    const std::string_view number = trim_whitespace_end(text.substr(0, text.size() - 1));
    if (!number.empty()) return {number, text.substr(text.size() - 1)};
  }
  return {text, {}};
}

}  // namespace

std::optional<std::string> tn_decimal(std::string_view span) {
  const std::string_view text = trim_whitespace(span);
  if (text.empty()) return std::nullopt;
  const auto [number, magnitude] = splitMagnitude(text);
  std::string reading;
  if (const std::size_t point = number.find('.'); point != std::string_view::npos) {
    const bool negative = point != 0 && number.front() == '-';
    const std::string_view whole = number.substr(negative ? 1 : 0, point - (negative ? 1 : 0));
    const std::string_view fraction = number.substr(point + 1);
    if (!all_ascii_digits(whole) || fraction.empty() || !all_ascii_digits(fraction))
      return std::nullopt;
    const std::string sign = negative ? "minus " : "";
    if (whole.empty()) {
      reading = sign + "point " + digits_to_words(fraction);
    } else {
      const auto value = parse_signed_number(whole);
      if (!value) return std::nullopt;
      reading = sign + number_to_words(*value) + " point " + digits_to_words(fraction);
    }
  } else {
    if (magnitude.empty()) return std::nullopt;
    const bool negative = number.front() == '-';
    const std::string_view digits = number.substr(negative ? 1 : 0);
    if (digits.empty() || !all_ascii_digits(digits)) return std::nullopt;
    const auto value = parse_signed_number(digits);
    if (!value) return std::nullopt;
    reading = (negative ? "minus " : "") + number_to_words(*value);
  }
  if (magnitude.empty()) return reading;
  return reading + " " + std::string(magnitude);
}

}  // namespace textnorm
