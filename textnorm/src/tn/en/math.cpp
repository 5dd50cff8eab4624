#include "textnorm/src/tn/en/math.h"

#include <algorithm>
#include <vector>

#include "textnorm/src/lib/whitespace.h"
#include "textnorm/src/tn/en/ascii.h"
#include "textnorm/src/tn/en/number_words.h"

namespace textnorm {
namespace {

std::string_view operatorWord(std::string_view token) {
  if (token == "+") return "plus";
  if (token == "-") return "minus";
  if (token == "*") return "times";
  if (token == "/") return "divided by";
  if (token == "=") return "equals";
  return {};
}

std::string spacedOperators(std::string_view text) {
  std::string spaced;
  for (char c : text) {
    if (c == '=' || c == '+' || c == '-' || c == '*' || c == '/') {
      spaced += ' ';
      spaced += c;
      spaced += ' ';
    } else {
      spaced += c;
    }
  }
  return spaced;
}

}  // namespace

std::optional<std::string> tn_math(std::string_view span) {
  const std::string_view text = trim_whitespace(span);
  if (text.find('=') == std::string_view::npos) return std::nullopt;
  const std::string spaced = spacedOperators(text);
  std::string spoken;
  for (std::string_view token : split_whitespace(spaced)) {
    std::string reading;
    if (const std::string_view word = operatorWord(token); !word.empty()) {
      reading = word;
    } else if (all_ascii_digits(token)) {
      const auto value = parse_signed_number(token);
      if (!value) return std::nullopt;
      reading = number_to_words(*value);
    } else if (std::all_of(token.begin(), token.end(), is_ascii_letter)) {
      reading = token;
    } else {
      return std::nullopt;
    }
    if (!spoken.empty()) spoken += ' ';
    spoken += reading;
  }
  if (spoken.empty()) return std::nullopt;
  return spoken;
}

}  // namespace textnorm
