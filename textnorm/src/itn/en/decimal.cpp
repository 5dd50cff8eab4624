#include "textnorm/src/itn/en/decimal.h"

#include <algorithm>
#include <iterator>

#include "textnorm/src/itn/en/cardinal.h"
#include "textnorm/src/itn/en/spoken_text.h"

namespace textnorm {
namespace {

// The digits after "point": a digit word is one digit, a teen or a tens word (with its unit) is
// two ("one point twenty five" is 1.25). Anything else, scale words included, is no decimal.
std::optional<std::string> fraction_digits(std::string_view text) {
  const std::vector<std::string_view> words = split_whitespace(text);
  if (words.empty()) return std::nullopt;
  std::string digits;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (const auto digit = digit_word_value(words[i])) {
      digits += *digit;
    } else if (is_teen_word(words[i])) {
      digits += int64_text(*parse_cardinal_64(words[i]));
    } else if (is_tens_word(words[i])) {
      std::int64_t value = *parse_cardinal_64(words[i]);
      if (i + 1 < words.size()) {
        const auto unit = parse_cardinal_64(words[i + 1]);
        if (unit && *unit >= 1 && *unit <= 9 && digit_word_value(words[i + 1])) {
          value += *unit;
          ++i;
        }
      }
      digits += int64_text(value);
    } else {
      return std::nullopt;
    }
  }
  return digits;
}

constexpr std::string_view kScaleSuffixes[] = {"trillion", "billion", "million", "thousand"};

// "one million two hundred thirty four thousand" is one number of two scales, 1234000: a scale
// word stays a word only after a number it scales whole ("five thousand million" is 5000
// million).
bool holds_larger_scale(std::string_view words, std::string_view scale) {
  const auto scale_value = parse_cardinal(scale);
  for (const std::string_view word : split_whitespace(words)) {
    if (is_scale_word(word) && parse_cardinal(word) > scale_value) return true;
  }
  return false;
}

std::optional<std::string> decimal_with_scale(std::string_view trimmed, std::string_view lowered) {
  for (const std::string_view suffix : kScaleSuffixes) {
    if (!lowered.ends_with(suffix)) continue;
    // The scale word keeps the speaker's capitals; where lower-casing changed the length, the
    // two texts no longer line up and the span is left to the plain reading.
    if (lowered.size() != trimmed.size()) return std::nullopt;
    const std::string_view word = trimmed.substr(trimmed.size() - suffix.size());
    const std::string_view before =
        trim_whitespace(lowered.substr(0, lowered.size() - suffix.size()));
    if (holds_larger_scale(before, suffix)) return std::nullopt;
    if (contains(before, " point ")) {
      if (const auto decimal = parse_decimal(before)) return *decimal + " " + std::string(word);
    } else if (const auto value = parse_cardinal_64(before)) {
      return int64_text(*value) + " " + std::string(word);
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// A decimal ends in a digit, teen or tens word after "point", or in a scale word (matched as the
// end of a word).
bool may_end_decimal(std::string_view word) {
  return may_be_number_word(word) ||
         std::any_of(std::begin(kScaleSuffixes), std::end(kScaleSuffixes),
                     [word](std::string_view scale) { return word.ends_with(scale); });
}

}  // namespace

std::optional<std::string> normalize_decimal(std::string_view text) {
  if (!last_word_may_be(text, may_end_decimal)) return std::nullopt;
  const std::string_view trimmed = trim_whitespace(text);
  const std::string lowered = lowercase(trimmed);
  if (auto scaled = decimal_with_scale(trimmed, lowered)) return scaled;
  return parse_decimal(lowered);
}

std::optional<std::string> parse_decimal(std::string_view text) {
  std::string_view rest = text;
  std::string_view sign;
  if (rest.starts_with("minus ")) {
    sign = "-";
    rest.remove_prefix(6);
  } else if (rest.starts_with("negative ")) {
    sign = "-";
    rest.remove_prefix(9);
  }
  std::string whole;
  std::string_view fraction;
  if (rest.starts_with("point ")) {
    fraction = rest.substr(6);
  } else {
    const std::size_t point = rest.find(" point ");
    if (point == std::string_view::npos) return std::nullopt;
    const std::string_view whole_text = rest.substr(0, point);
    fraction = rest.substr(point + 7);
    if (!whole_text.empty()) {
      const auto value = parse_cardinal_64(whole_text);
      if (!value) return std::nullopt;
      whole = int64_text(*value);
    }
  }
  const auto digits = fraction_digits(fraction);
  if (!digits) return std::nullopt;
  return std::string(sign) + whole + "." + *digits;
}

}  // namespace textnorm
