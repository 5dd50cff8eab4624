#include "textnorm/src/tn/en/number_words.h"

#include <array>
#include <charconv>

namespace textnorm {
namespace {

constexpr std::array<std::string_view, 20> kOnes = {
    "zero",     "one",     "two",     "three",     "four",     "five",    "six",
    "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen",
    "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
constexpr std::array<std::string_view, 8> kTens = {"twenty", "thirty",  "forty",  "fifty",
                                                   "sixty",  "seventy", "eighty", "ninety"};

struct Scale {
  std::uint64_t value;
  std::string_view word;
};
constexpr std::array<Scale, 6> kScales = {{{1'000'000'000'000'000'000ULL, "quintillion"},
                                           {1'000'000'000'000'000ULL, "quadrillion"},
                                           {1'000'000'000'000ULL, "trillion"},
                                           {1'000'000'000ULL, "billion"},
                                           {1'000'000ULL, "million"},
                                           {1'000ULL, "thousand"}}};

void appendWord(std::string& text, std::string_view word) {
  if (word.empty()) return;
  if (!text.empty()) text += ' ';
  text += word;
}

std::string plainWords(uint128 value);

// The groups from quintillion down to thousand; returns what is left below a thousand.
std::uint32_t appendScaleGroups(std::string& text, uint128 value) {
  for (const Scale& scale : kScales) {
    if (value < scale.value) continue;
    const uint128 count = value / scale.value;
    value %= scale.value;
    // Only the quintillion count can reach 2000, and only in 128 bits: it is read whole, with
    // its own scale words, since the hundreds table ends at nineteen.
    appendWord(text, count < 2000 ? hundreds_to_words(static_cast<std::uint32_t>(count))
                                  : plainWords(count));
    appendWord(text, scale.word);
  }
  return static_cast<std::uint32_t>(value);
}

// A positive value without "and".
std::string plainWords(uint128 value) {
  std::string text;
  const std::uint32_t rest = appendScaleGroups(text, value);
  appendWord(text, hundreds_to_words(rest));
  return text;
}

}  // namespace

std::string hundreds_to_words(std::uint32_t value) {
  std::string text;
  if (value >= 2000) return plainWords(value);
  if (value >= 100) {
    appendWord(text, kOnes[value / 100]);
    appendWord(text, "hundred");
  }
  const std::uint32_t rest = value % 100;
  if (rest >= 20) {
    appendWord(text, kTens[rest / 10 - 2]);
    if (rest % 10 != 0) appendWord(text, kOnes[rest % 10]);
  } else if (rest != 0) {
    appendWord(text, kOnes[rest]);
  }
  return text;
}

std::string number_to_words(std::int64_t value) {
  if (value == 0) return "zero";
  // The magnitude in unsigned arithmetic, so the most negative value has one too.
  const std::uint64_t magnitude =
      value < 0 ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
  return value < 0 ? "minus " + plainWords(magnitude) : plainWords(magnitude);
}

std::string number_to_words_and(uint128 value) {
  if (value == 0) return "zero";
  std::string text;
  const std::uint32_t rest = appendScaleGroups(text, value);
  if (rest >= 100 && rest % 100 != 0) {
    appendWord(text, kOnes[rest / 100]);
    appendWord(text, "hundred and");
    appendWord(text, hundreds_to_words(rest % 100));
  } else {
    appendWord(text, hundreds_to_words(rest));
  }
  return text;
}

std::vector<std::string> digit_words(std::string_view text) {
  std::vector<std::string> words;
  for (char c : text) {
    if (c >= '0' && c <= '9') words.emplace_back(kOnes[static_cast<std::size_t>(c - '0')]);
  }
  return words;
}

std::string digits_to_words(std::string_view text) {
  std::string spoken;
  for (char c : text) {
    if (c >= '0' && c <= '9') appendWord(spoken, kOnes[static_cast<std::size_t>(c - '0')]);
  }
  return spoken;
}

std::string strip_commas(std::string_view text) {
  std::string stripped;
  stripped.reserve(text.size());
  for (char c : text) {
    if (c != ',') stripped += c;
  }
  return stripped;
}

std::optional<std::string> strip_group_commas(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  if (point != std::string_view::npos && text.find(',', point) != std::string_view::npos) {
    return std::nullopt;
  }
  if (whole.find(',') == std::string_view::npos) return std::string(text);
  std::size_t groupStart = 0;
  bool first = true;
  while (true) {
    const std::size_t comma = whole.find(',', groupStart);
    const std::size_t groupEnd = comma == std::string_view::npos ? whole.size() : comma;
    const std::size_t length = groupEnd - groupStart;
    if (first ? length < 1 || length > 3 : length != 3) return std::nullopt;
    for (std::size_t i = groupStart; i < groupEnd; ++i) {
      if (whole[i] < '0' || whole[i] > '9') return std::nullopt;
    }
    if (comma == std::string_view::npos) break;
    groupStart = comma + 1;
    first = false;
  }
  return strip_commas(text);
}

std::optional<std::int64_t> parse_signed_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text == "-") return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<uint128> parse_whole_number(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  constexpr uint128 largest = ~uint128{0};
  uint128 value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<unsigned>(c - '0');
    if (value > (largest - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace textnorm
