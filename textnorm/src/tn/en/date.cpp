#include "textnorm/src/tn/en/date.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>
#include <vector>

#include "textnorm/src/lib/whitespace.h"
#include "textnorm/src/tn/en/ascii.h"
#include "textnorm/src/tn/en/number_words.h"
#include "textnorm/src/tn/en/ordinal.h"

namespace textnorm {
namespace {

constexpr std::array<std::string_view, 12> kMonths = {
    "january", "february", "march",     "april",   "may",      "june",
    "july",    "august",   "september", "october", "november", "december"};

constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kDecades = {{
    {"ten", "tens"},
    {"twenty", "twenties"},
    {"thirty", "thirties"},
    {"forty", "forties"},
    {"fifty", "fifties"},
    {"sixty", "sixties"},
    {"seventy", "seventies"},
    {"eighty", "eighties"},
    {"ninety", "nineties"},
    {"hundred", "hundreds"},
    {"thousand", "thousands"},
}};

// An optional "+", then digits, within 32 bits.
std::optional<std::uint32_t> parseUnsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || !all_ascii_digits(text)) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string_view withoutTrailingDots(std::string_view text) {
  while (!text.empty() && text.back() == '.') text.remove_suffix(1);
  return text;
}

// The two digits after the hundreds of a year: "oh five" below ten.
std::string yearRest(std::uint64_t rest) {
  return rest < 10 ? "oh " + number_to_words(static_cast<std::int64_t>(rest))
                   : number_to_words(static_cast<std::int64_t>(rest));
}

std::optional<std::string> decade(std::string_view text) {
  std::string written(text);
  if (written.ends_with("'s")) written.erase(written.size() - 2, 1);
  if (!written.ends_with('s')) return std::nullopt;
  std::string_view digits = std::string_view(written).substr(0, written.size() - 1);
  if (!digits.empty() && digits.front() == '\'') digits.remove_prefix(1);
  if (digits.empty() || !all_ascii_digits(digits)) return std::nullopt;
  const auto value = parseUnsigned(digits);
  if (!value) return std::nullopt;
  if (digits.size() == 4 && *value >= 1000 && *value % 10 == 0) {
    std::string words = year_words(*value);
    const std::size_t lastSpace = words.rfind(' ');
    const std::string_view last =
        std::string_view(words).substr(lastSpace == std::string::npos ? 0 : lastSpace + 1);
    const auto plural = decade_words(last);
    if (!plural) return std::nullopt;
    words.replace(words.size() - last.size(), last.size(), *plural);
    return words;
  }
  if (digits.size() == 2 && *value % 10 == 0 && *value != 0) {
    return decade_words(number_to_words(*value));
  }
  return std::nullopt;
}

std::optional<std::string> numericDate(std::string_view text) {
  char separator = 0;
  for (char candidate : {'/', '-', '.'}) {
    if (std::count(text.begin(), text.end(), candidate) == 2) {
      separator = candidate;
      break;
    }
  }
  if (separator == 0) return std::nullopt;
  const std::size_t first = text.find(separator);
  const std::size_t second = text.find(separator, first + 1);
  const std::string_view a = text.substr(0, first);
  const std::string_view b = text.substr(first + 1, second - first - 1);
  const std::string_view c = text.substr(second + 1);
  if (const auto month = parse_month_name(a)) {
    const auto day = parse_day(b);
    const auto year = short_year_words(c);
    if (!day || !year) return std::nullopt;
    return *month + " " + ordinal_words(*day) + " " + *year;
  }
  if (a.size() == 4 && all_ascii_digits(a)) {
    const auto monthNumber = parseUnsigned(b);
    const auto day = parse_day(c);
    if (!monthNumber || !day) return std::nullopt;
    const auto month = month_name(*monthNumber);
    if (!month) return std::nullopt;
    return *month + " " + ordinal_words(*day) + " " + year_words(*parseUnsigned(a));
  }
  const auto year = short_year_words(c);
  const auto first_ = parseUnsigned(a);
  const auto second_ = parseUnsigned(b);
  if (!year || !first_ || !second_) return std::nullopt;
  if (*first_ >= 1 && *first_ <= 12 && *second_ >= 1 && *second_ <= 31) {
    return *month_name(*first_) + " " + ordinal_words(*second_) + " " + *year;
  }
  if (*first_ >= 13 && *first_ <= 31 && *second_ >= 1 && *second_ <= 12) {
    return "the " + ordinal_words(*first_) + " of " + *month_name(*second_) + " " + *year;
  }
  return std::nullopt;
}

std::optional<std::string> quarter(std::string_view text) {
  const std::size_t q = text.find_first_of("Qq");
  if (q == std::string_view::npos) return std::nullopt;
  const auto number = parseUnsigned(trim_whitespace(text.substr(0, q)));
  const std::string_view digits = trim_whitespace(text.substr(q + 1));
  if (!number || *number < 1 || *number > 4) return std::nullopt;
  if ((digits.size() != 2 && digits.size() != 4) || !all_ascii_digits(digits)) return std::nullopt;
  return "the " + ordinal_words(*number) + " quarter of " + year_words(*parseUnsigned(digits));
}

std::optional<std::string> era(std::string_view text) {
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  std::string name;
  for (char c : trim_whitespace(text.substr(space + 1))) {
    if (c != '.') name += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  if (name != "AD" && name != "BC") return std::nullopt;
  const std::string_view digits = trim_whitespace(text.substr(0, space));
  if (!all_ascii_digits(digits)) return std::nullopt;
  const auto year = parseUnsigned(digits);
  if (!year) return std::nullopt;
  return year_words(*year) + " " + name;
}

std::optional<std::string> bareYear(std::string_view text) {
  if (text.size() != 4 || !all_ascii_digits(text)) return std::nullopt;
  const std::uint32_t year = *parseUnsigned(text);
  if (year < 1000 || year > 2099 || year % 100 == 0) return std::nullopt;
  return year_words(year);
}

}  // namespace

std::string year_words(std::uint64_t year) {
  const auto words = [](std::uint64_t value) {
    return number_to_words(static_cast<std::int64_t>(value));
  };
  if (year < 100) return words(year);
  const std::uint64_t rest = year % 100;
  if (year < 1000) {
    return rest == 0 ? words(year / 100) + " hundred" : words(year / 100) + " " + yearRest(rest);
  }
  if (rest != 0 && year >= 2000 && year <= 2099 && rest < 10) return "two thousand " + words(rest);
  if (rest != 0) return words(year / 100) + " " + yearRest(rest);
  if (year % 1000 != 0) return words(year / 100) + " hundred";
  return words(year / 1000) + " thousand";
}

std::optional<std::string> short_year_words(std::string_view text) {
  if (text.empty() || !all_ascii_digits(text)) return std::nullopt;
  if (text.size() == 2) {
    if (text.front() == '0') return digits_to_words(text);
    return number_to_words(*parseUnsigned(text));
  }
  if (text.size() == 4) return year_words(*parseUnsigned(text));
  return std::nullopt;
}

std::optional<std::string> parse_month_name(std::string_view text) {
  std::string written(withoutTrailingDots(trim_whitespace(text)));
  // In small letters these two are verbs: "troops march 10 miles", "you may 2 times".
  if (written == "march" || written == "may") return std::nullopt;
  std::transform(written.begin(), written.end(), written.begin(), ascii_lower);
  for (std::string_view month : kMonths) {
    if (written == month || written == month.substr(0, 3)) return std::string(month);
  }
  if (written == "sept") return "september";
  return std::nullopt;
}

std::optional<std::string> month_name(std::uint32_t month) {
  if (month < 1 || month > 12) return std::nullopt;
  return std::string(kMonths[month - 1]);
}

std::optional<std::uint32_t> parse_day(std::string_view text) {
  text = trim_whitespace(text);
  for (std::string_view suffix : {"st", "nd", "rd", "th"}) {
    while (text.ends_with(suffix)) text.remove_suffix(suffix.size());
  }
  if (text.empty() || !all_ascii_digits(text)) return std::nullopt;
  const auto day = parseUnsigned(text);
  if (!day || *day < 1 || *day > 31) return std::nullopt;
  return day;
}

std::optional<std::string> decade_words(std::string_view words) {
  const std::vector<std::string_view> split = split_whitespace(words);
  if (split.empty()) return std::nullopt;
  for (const auto& [number, plural] : kDecades) {
    if (split.back() == number) return std::string(plural);
  }
  return std::nullopt;
}

std::optional<std::string> tn_textual_date(std::string_view text) {
  std::string spaced(text);
  std::replace(spaced.begin(), spaced.end(), ',', ' ');
  std::replace(spaced.begin(), spaced.end(), '-', ' ');
  const std::vector<std::string_view> words = split_whitespace(spaced);
  if (words.size() != 2 && words.size() != 3) return std::nullopt;
  std::optional<std::string> year;
  if (words.size() == 3) {
    const std::string_view digits = withoutTrailingDots(words[2]);
    if (digits.size() != 4 || !all_ascii_digits(digits)) return std::nullopt;
    year = year_words(*parseUnsigned(digits));
  }
  std::string date;
  if (const auto month = parse_month_name(words[0])) {
    const auto day = parse_day(words[1]);
    if (!day) return std::nullopt;
    date = *month + " " + ordinal_words(*day);
  } else {
    const auto day = parse_day(words[0]);
    const auto secondMonth = parse_month_name(words[1]);
    if (!day || !secondMonth) return std::nullopt;
    date = "the " + ordinal_words(*day) + " of " + *secondMonth;
  }
  if (!year) return date;
  return date + (text.find(',') != std::string_view::npos ? ", " : " ") + *year;
}

std::optional<std::string> tn_date(std::string_view span) {
  const std::string_view text = trim_whitespace(span);
  if (text.empty()) return std::nullopt;
  if (auto reading = decade(text)) return reading;
  if (text.size() > 3 && text.starts_with("the ")) {
    auto reading = tn_textual_date(text.substr(4));
    if (reading && reading->starts_with("the ")) return reading;
  }
  if (auto reading = tn_textual_date(text)) return reading;
  if (auto reading = numericDate(text)) return reading;
  if (auto reading = quarter(text)) return reading;
  if (auto reading = era(text)) return reading;
  return bareYear(text);
}

}  // namespace textnorm
