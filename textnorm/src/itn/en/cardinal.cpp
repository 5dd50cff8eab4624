#include "textnorm/src/itn/en/cardinal.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "textnorm/src/itn/en/spoken_text.h"

namespace textnorm {
namespace {

using WordValues = std::unordered_map<std::string_view, Int128>;

const WordValues& unitWords() {
  static const WordValues words = {
      {"zero", 0},     {"one", 1},      {"two", 2},        {"three", 3},     {"four", 4},
      {"five", 5},     {"six", 6},      {"seven", 7},      {"eight", 8},     {"nine", 9},
      {"ten", 10},     {"eleven", 11},  {"twelve", 12},    {"thirteen", 13}, {"fourteen", 14},
      {"fifteen", 15}, {"sixteen", 16}, {"seventeen", 17}, {"eighteen", 18}, {"nineteen", 19}};
  return words;
}

const WordValues& tensWords() {
  static const WordValues words = {{"twenty", 20}, {"thirty", 30},  {"forty", 40},  {"fifty", 50},
                                   {"sixty", 60},  {"seventy", 70}, {"eighty", 80}, {"ninety", 90}};
  return words;
}

constexpr Int128 power_of_ten(int exponent) {
  Int128 value = 1;
  for (int i = 0; i < exponent; ++i) value *= 10;
  return value;
}

const WordValues& scaleWords() {
  static const WordValues words = {{"hundred", 100},
                                   {"thousand", 1000},
                                   {"million", power_of_ten(6)},
                                   {"billion", power_of_ten(9)},
                                   {"trillion", power_of_ten(12)},
                                   {"quadrillion", power_of_ten(15)},
                                   {"quintillion", power_of_ten(18)},
                                   {"sextillion", power_of_ten(21)},
                                   {"lakh", 100000},
                                   {"crore", 10000000}};
  return words;
}

std::optional<Int128> lookup(const WordValues& words, std::string_view word) {
  const auto found = words.find(word);
  if (found == words.end()) return std::nullopt;
  return found->second;
}

bool all_digit_words(const std::vector<std::string_view>& words) {
  return std::all_of(words.begin(), words.end(),
                     [](std::string_view word) { return digit_word_value(word).has_value(); });
}

// A trailing "o" is the start of "o'clock" or a letter, never a spoken zero: "five o" is not 50.
std::optional<Int128> digit_sequence_value(const std::vector<std::string_view>& words) {
  if (words.back() == "o") return std::nullopt;
  return parse_decimal_digits(digit_word_string(words));
}

std::optional<Int128> accumulate_words(const std::vector<std::string_view>& words) {
  Int128 total = 0;
  Int128 group = 0;
  Int128 last_scale = 0;
  bool after_tens = false;
  for (const std::string_view word : words) {
    const auto tens = lookup(tensWords(), word);
    // Two tens words in a row are two numbers or a year ("sixty sixty", "twenty twenty"), never
    // their sum.
    if (tens && after_tens) return std::nullopt;
    after_tens = tens.has_value();
    if (const auto unit = lookup(unitWords(), word)) {
      group += *unit;
    } else if (tens) {
      group += *tens;
    } else if (word == "hundred") {
      if (__builtin_mul_overflow(group == 0 ? Int128{1} : group, Int128{100}, &group)) {
        return std::nullopt;
      }
    } else if (const auto scale = lookup(scaleWords(), word)) {
      // A larger scale multiplies everything said so far ("five thousand million"); a smaller one
      // multiplies only its own group ("one million two hundred thousand").
      if (total != 0 && *scale > last_scale) {
        if (__builtin_add_overflow(total, group, &total) ||
            __builtin_mul_overflow(total, *scale, &total)) {
          return std::nullopt;
        }
      } else {
        Int128 product = 0;
        if (__builtin_mul_overflow(group == 0 ? Int128{1} : group, *scale, &product) ||
            __builtin_add_overflow(total, product, &total)) {
          return std::nullopt;
        }
      }
      last_scale = std::max(last_scale, *scale);
      group = 0;
    } else {
      return std::nullopt;
    }
    if (group < 0) return std::nullopt;
  }
  Int128 result = 0;
  if (__builtin_add_overflow(total, group, &result)) return std::nullopt;
  return result;
}

// Whether every word could belong to a spoken number, so that a span of ordinary words is declined
// at its first such word before the whole span is lower-cased and split. Only ASCII words are
// judged here: a word with other characters is left to the full reading, whose Unicode
// lower-casing may turn it into a number word.
bool may_be_number_words(std::string_view text) {
  constexpr std::size_t kLongestNumberWord = 11;  // "quadrillion", "quintillion"
  char lowered[kLongestNumberWord];
  for (std::size_t offset = 0; offset < text.size();) {
    if (const std::size_t space = whitespace_length(text, offset)) {
      offset += space;
      continue;
    }
    std::size_t length = 0;
    bool ascii = true;
    bool tooLong = false;
    for (; offset < text.size() && whitespace_length(text, offset) == 0; ++offset) {
      const char c = text[offset];
      if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
      if (length == kLongestNumberWord) {
        tooLong = true;
      } else {
        lowered[length++] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      }
    }
    if (!ascii) continue;
    if (tooLong) return false;
    if (!may_be_number_word(std::string_view(lowered, length))) return false;
  }
  return true;
}

// The text after a leading "minus " or "negative " in any case, as a cheap test sees the number.
std::string_view withoutSpokenSign(std::string_view text) {
  for (const std::string_view sign : {std::string_view("minus "), std::string_view("negative ")}) {
    if (text.size() < sign.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < sign.size() && same; ++i) {
      const char c = text[i];
      same = ((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c) == sign[i];
    }
    if (same) return text.substr(sign.size());
  }
  return text;
}

}  // namespace

bool may_be_number_word(std::string_view word) {
  // One set: the quick declines ask this of the first or last word of every span offered.
  static const std::unordered_set<std::string_view> words = [] {
    std::unordered_set<std::string_view> all = {"a", "and", "o", "oh"};
    for (const WordValues* values : {&unitWords(), &tensWords(), &scaleWords()}) {
      for (const auto& [word, value] : *values) all.insert(word);
    }
    return all;
  }();
  return words.contains(word);
}

bool is_unit_word(std::string_view word) { return unitWords().contains(word); }
bool is_tens_word(std::string_view word) { return tensWords().contains(word); }
bool is_scale_word(std::string_view word) { return scaleWords().contains(word); }
bool is_teen_word(std::string_view word) {
  const auto value = lookup(unitWords(), word);
  return value && *value >= 10;
}

std::optional<std::vector<std::string_view>> number_words(std::string_view text) {
  const std::vector<std::string_view> split = split_whitespace(text);
  std::vector<std::string_view> words;
  for (std::size_t i = 0; i < split.size(); ++i) {
    if (split[i] == "and") {
      if (words.empty() || !is_scale_word(words.back())) return std::nullopt;
    } else if (split[i] == "a") {
      if (i + 1 >= split.size() || !is_scale_word(split[i + 1])) return std::nullopt;
    } else {
      words.push_back(split[i]);
    }
  }
  return words;
}

std::optional<char> digit_word_value(std::string_view word) {
  if (word == "o" || word == "oh" || word == "zero") return '0';
  static constexpr std::string_view kDigitNames[] = {"one", "two",   "three", "four", "five",
                                                     "six", "seven", "eight", "nine"};
  for (std::size_t i = 0; i < std::size(kDigitNames); ++i) {
    if (word == kDigitNames[i]) return static_cast<char>('1' + i);
  }
  return std::nullopt;
}

std::optional<Int128> words_to_number(const std::vector<std::string_view>& words) {
  if (words.empty()) return std::nullopt;
  if (words.size() >= 3 && words[1] == "hundred") {
    const auto unit = lookup(unitWords(), words[0]);
    const auto tens = lookup(tensWords(), words[0]);
    const bool hundreds_lead = (unit && *unit >= 11) || tens;
    if (hundreds_lead) {
      // "nineteen hundred eighty four"; a rest of 100 or more is a scale of the whole
      // ("fifteen hundred thousand"), which the accumulation reads.
      const auto rest = parse_cardinal(join_words(words, 2, words.size()));
      if (rest && *rest < 100) return (unit ? *unit : *tens) * 100 + *rest;
    }
  }
  return accumulate_words(words);
}

std::optional<Int128> parse_cardinal(std::string_view text) {
  if (!may_be_number_words(text)) return std::nullopt;
  const std::string lowered = lowercase(text);
  const auto words = number_words(lowered);
  if (!words || words->empty()) return std::nullopt;
  if (words->size() >= 2 && all_digit_words(*words)) return digit_sequence_value(*words);
  return words_to_number(*words);
}

std::optional<Int128> parse_cardinal_grouped(std::string_view text) {
  if (!may_be_number_words(text)) return std::nullopt;
  const std::string lowered = lowercase(text);
  const auto words = number_words(lowered);
  if (!words || words->empty()) return std::nullopt;
  if (words->size() >= 2 && all_digit_words(*words)) return digit_sequence_value(*words);
  if (std::any_of(words->begin(), words->end(), is_scale_word)) return words_to_number(*words);
  std::vector<Int128> groups;
  for (std::size_t i = 0; i < words->size(); ++i) {
    const std::string_view word = (*words)[i];
    if (const auto tens = lookup(tensWords(), word)) {
      const auto next = i + 1 < words->size() ? lookup(unitWords(), (*words)[i + 1]) : std::nullopt;
      if (next && *next >= 1 && *next <= 9) {
        groups.push_back(*tens + *next);
        ++i;
      } else {
        groups.push_back(*tens);
      }
    } else if (const auto unit = lookup(unitWords(), word)) {
      groups.push_back(*unit);
    } else {
      return words_to_number(*words);
    }
  }
  if (groups.size() == 1) return words_to_number(*words);
  return parse_decimal_digits(concat_decimal_texts(groups));
}

std::optional<std::int64_t> parse_cardinal_64(std::string_view text) {
  const auto value = parse_cardinal(text);
  if (!value || *value > std::numeric_limits<std::int64_t>::max() ||
      *value < std::numeric_limits<std::int64_t>::min()) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(*value);
}

std::optional<std::string> normalize_cardinal(std::string_view text, CardinalParser parser) {
  const std::string_view trimmed = trim_whitespace(text);
  if (!may_be_number_words(withoutSpokenSign(trimmed))) return std::nullopt;
  const std::string lowered = lowercase(trimmed);
  if (lowered == "zero") return std::string(trimmed);
  // A capitalised "Twelve" is more often a name than a number.
  if (lowered == "twelve" && starts_with_upper_case(trimmed) && !contains(trimmed, " ")) {
    return std::string(trimmed);
  }
  std::string_view number_text = lowered;
  bool negative = false;
  for (const std::string_view sign : {std::string_view("minus "), std::string_view("negative ")}) {
    if (number_text.starts_with(sign)) {
      number_text.remove_prefix(sign.size());
      negative = true;
      break;
    }
  }
  const auto value = parser(number_text);
  if (!value) return std::nullopt;
  if (negative) return "-" + decimal_text(*value);
  return decimal_text(*value);
}

std::string digit_word_string(const std::vector<std::string_view>& words) {
  std::string digits;
  for (const std::string_view word : words) {
    if (const auto digit = digit_word_value(word)) digits += *digit;
  }
  return digits;
}

std::string concat_decimal_texts(const std::vector<Int128>& values) {
  std::string text;
  for (const Int128 value : values) text += decimal_text(value);
  return text;
}

std::string decimal_text(Int128 value) {
  if (value == 0) return "0";
  const bool negative = value < 0;
  auto magnitude =
      negative ? -static_cast<unsigned __int128>(value) : static_cast<unsigned __int128>(value);
  std::string digits;
  while (magnitude != 0) {
    digits += static_cast<char>('0' + static_cast<int>(magnitude % 10));
    magnitude /= 10;
  }
  if (negative) digits += '-';
  std::reverse(digits.begin(), digits.end());
  return digits;
}

std::string int64_text(std::int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::optional<Int128> parse_decimal_digits(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  Int128 value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    if (__builtin_mul_overflow(value, Int128{10}, &value) ||
        __builtin_add_overflow(value, Int128{c - '0'}, &value)) {
      return std::nullopt;
    }
  }
  return value;
}

}  // namespace textnorm
