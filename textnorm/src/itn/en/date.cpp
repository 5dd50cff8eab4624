#include "textnorm/src/itn/en/date.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "textnorm/src/itn/en/cardinal.h"
#include "textnorm/src/itn/en/ordinal.h"
#include "textnorm/src/itn/en/spoken_text.h"

namespace textnorm {
namespace {

std::optional<std::uint64_t> cardinal_value(std::string_view text) {
  const auto value = parse_cardinal_64(text);
  if (!value || *value < 0) return std::nullopt;
  return static_cast<std::uint64_t>(*value);
}

std::string year_text(std::uint64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::optional<std::uint64_t> lead_century(std::string_view word) {
  static constexpr std::pair<std::string_view, std::uint64_t> kLeads[] = {
      {"eleven", 1100},   {"twelve", 1200},  {"thirteen", 1300},  {"fourteen", 1400},
      {"fifteen", 1500},  {"sixteen", 1600}, {"seventeen", 1700}, {"eighteen", 1800},
      {"nineteen", 1900}, {"twenty", 2000}};
  for (const auto& [lead, century] : kLeads) {
    if (word == lead) return century;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> year_in_range(std::optional<std::uint64_t> value) {
  if (value && *value >= 100 && *value <= 9999) return value;
  return std::nullopt;
}

// "two thousand and five"; the "and" is taken here because the cardinal reads an "and" only
// after a scale word it can see.
std::optional<std::uint64_t> thousand_year(std::string_view text, std::uint64_t base) {
  std::string_view rest = trim_whitespace(text);
  while (rest.starts_with("and ")) rest = trim_whitespace(rest.substr(4));
  if (rest.empty()) return base;
  const auto n = cardinal_value(rest);
  if (!n) return std::nullopt;
  return base + *n;
}

std::optional<std::string> quarter(std::string_view s) {
  static constexpr std::pair<std::string_view, std::string_view> kQuarters[] = {
      {"first quarter of ", "Q1"},
      {"second quarter of ", "Q2"},
      {"third quarter of ", "Q3"},
      {"fourth quarter of ", "Q4"}};
  for (const auto& [prefix, label] : kQuarters) {
    if (!s.starts_with(prefix)) continue;
    const auto year = parse_year(s.substr(prefix.size()));
    if (!year) return std::nullopt;
    return std::string(label) + " " + year_text(*year);
  }
  return std::nullopt;
}

// "nineteen eighty four" is 1984 only with a rest of 10 to 99 or "oh" and a digit; "fifty five"
// is 55.
std::optional<std::uint64_t> era_year(std::string_view prefix) {
  const std::vector<std::string_view> words = split_whitespace(prefix);
  if (words.size() >= 2) {
    const auto first = cardinal_value(words[0]);
    std::optional<std::uint64_t> rest;
    if (words.size() == 3 && (words[1] == "oh" || words[1] == "o")) {
      const auto digit = digit_word_value(words[2]);
      if (digit) rest = static_cast<std::uint64_t>(*digit - '0');
    } else {
      const auto value = cardinal_value(join_words(words, 1, words.size()));
      if (value && *value >= 10 && *value <= 99) rest = value;
    }
    if (first && *first >= 1 && *first <= 99 && rest) return *first * 100 + *rest;
  }
  return cardinal_value(prefix);
}

std::optional<std::string> era(std::string_view s) {
  static constexpr std::pair<std::string_view, std::string_view> kEras[] = {
      {" b c", "BC"}, {" bc", "BC"}, {" a d", "AD"}, {" ad", "AD"}};
  for (const auto& [suffix, label] : kEras) {
    if (!s.ends_with(suffix)) continue;
    const auto year = era_year(s.substr(0, s.size() - suffix.size()));
    if (!year) return std::nullopt;
    return year_text(*year) + std::string(label);
  }
  return std::nullopt;
}

constexpr std::pair<std::string_view, int> kDecades[] = {
    {"twenties", 20}, {"thirties", 30},  {"forties", 40},  {"fifties", 50},
    {"sixties", 60},  {"seventies", 70}, {"eighties", 80}, {"nineties", 90}};

std::optional<std::string> decade(std::string_view s) {
  static constexpr std::pair<std::string_view, int> kCenturies[] = {
      {"ten", 10},      {"eleven", 11},   {"twelve", 12},  {"thirteen", 13},
      {"fourteen", 14}, {"fifteen", 15},  {"sixteen", 16}, {"seventeen", 17},
      {"eighteen", 18}, {"nineteen", 19}, {"twenty", 20},  {"twenty one", 21}};
  for (const auto& [word, value] : kDecades) {
    if (!s.ends_with(word)) continue;
    const std::string_view before = trim_whitespace(s.substr(0, s.size() - word.size()));
    const std::string decade_text = int64_text(value) + "s";
    if (before.empty()) return decade_text;
    for (const auto& [century, century_value] : kCenturies) {
      if (before == century) return int64_text(century_value) + decade_text;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

std::string written_month(const std::vector<std::string_view>& orig_words, std::string_view month) {
  for (const std::string_view word : orig_words) {
    if (lowercase(word) == month) return std::string(word);
  }
  return std::string(month);
}

std::optional<std::string> day_of_month(std::string_view s,
                                        const std::vector<std::string_view>& orig_words) {
  if (!s.starts_with("the ")) return std::nullopt;
  const std::string_view after = s.substr(4);
  const std::size_t of = after.find(" of ");
  if (of == std::string_view::npos) return std::nullopt;
  const auto ordinal = normalize_ordinal(after.substr(0, of));
  if (!ordinal) return std::nullopt;
  const std::string day = keep_ascii_digits(*ordinal);
  const std::vector<std::string_view> words = split_whitespace(after.substr(of + 4));
  if (words.empty()) return std::nullopt;
  const auto month = match_month(words[0]);
  if (!month) return std::nullopt;
  const std::string month_text = written_month(orig_words, *month);
  if (words.size() == 1) return day + " " + month_text;
  const auto year = parse_year(join_words(words, 1, words.size()));
  if (!year) return std::nullopt;
  return day + " " + month_text + " " + year_text(*year);
}

std::optional<std::string> month_and_year(const std::vector<std::string_view>& words,
                                          const std::vector<std::string_view>& orig_words) {
  if (words.size() < 2 || !match_month(words[0])) return std::nullopt;
  const auto year = parse_year(join_words(words, 1, words.size()));
  if (!year) return std::nullopt;
  return std::string(orig_words[0]) + " " + year_text(*year);
}

std::optional<std::string> month_and_day(const std::vector<std::string_view>& words,
                                         const std::vector<std::string_view>& orig_words) {
  if (words.size() < 2 || !match_month(words[0])) return std::nullopt;
  const std::string month(orig_words[0]);
  for (std::size_t k = 2; k <= std::min<std::size_t>(words.size(), 4); ++k) {
    const auto ordinal = normalize_ordinal(join_words(words, 1, k));
    if (!ordinal) continue;
    const std::string day = keep_ascii_digits(*ordinal);
    if (k == words.size()) return month + " " + day;
    if (const auto year = parse_year(join_words(words, k, words.size()))) {
      return month + " " + day + " " + year_text(*year);
    }
  }
  const auto day = cardinal_value(words[1]);
  if (!day || *day < 1 || *day > 31) return std::nullopt;
  if (words.size() == 2) return month + " " + year_text(*day);
  const auto year = parse_year(join_words(words, 2, words.size()));
  if (!year) return std::nullopt;
  return month + " " + year_text(*day) + " " + year_text(*year);
}

constexpr std::string_view kYearTeens[] = {"eleven",    "twelve",   "thirteen",
                                           "fourteen",  "fifteen",  "sixteen",
                                           "seventeen", "eighteen", "nineteen"};

bool is_year_teen(std::string_view word) {
  return std::find(std::begin(kYearTeens), std::end(kYearTeens), word) != std::end(kYearTeens);
}

std::optional<std::string> bare_year(std::string_view s,
                                     const std::vector<std::string_view>& words) {
  bool is_year = false;
  if (s.starts_with("two thousand") || s.starts_with("one thousand")) {
    is_year = true;
  } else if (words.size() == 2) {
    // "twenty twenty" is said as "twenty nineteen" is; other tens after "twenty" are left alone.
    is_year = (words[0] == "twenty" &&
               (words[1] == "ten" || words[1] == "twenty" || is_year_teen(words[1]))) ||
              (is_year_teen(words[0]) &&
               (words[1] == "ten" || is_year_teen(words[1]) || is_tens_word(words[1])));
  } else if (words.size() >= 3) {
    is_year = words[0] == "twenty" || is_year_teen(words[0]);
  }
  if (!is_year) return std::nullopt;
  const auto year = parse_year(s);
  if (!year) return std::nullopt;
  return year_text(*year);
}

// Every date starts with a number, a month, "the" or a quarter's ordinal; a decade word is
// matched as the end of its first word.
bool may_start_date(std::string_view word) {
  if (may_be_number_word(word) || match_month(word)) return true;
  for (const std::string_view start : {"the", "first", "second", "third", "fourth"}) {
    if (word == start) return true;
  }
  return std::any_of(std::begin(kDecades), std::end(kDecades),
                     [word](const auto& decade) { return word.ends_with(decade.first); });
}

}  // namespace

std::optional<std::uint64_t> parse_year(std::string_view text) {
  const std::vector<std::string_view> words = split_whitespace(text);
  if (words.empty()) return std::nullopt;
  if (text.starts_with("two thousand")) return thousand_year(text.substr(12), 2000);
  if (text.starts_with("one thousand")) return thousand_year(text.substr(12), 1000);
  if (words.size() == 1) return year_in_range(cardinal_value(text));
  if (const auto base = lead_century(words[0])) {
    const std::string rest = join_words(words, 1, words.size());
    for (const std::string_view zero : {"oh ", "o "}) {
      if (!rest.starts_with(zero)) continue;
      const auto n = cardinal_value(std::string_view(rest).substr(zero.size()));
      if (!n) return std::nullopt;
      return *base + *n;
    }
    if (const auto n = cardinal_value(rest); n && *n < 100) return *base + *n;
  }
  return year_in_range(cardinal_value(text));
}

std::optional<std::string_view> match_month(std::string_view word) {
  static constexpr std::string_view kMonths[] = {"january",   "february", "march",    "april",
                                                 "may",       "june",     "july",     "august",
                                                 "september", "october",  "november", "december"};
  for (const std::string_view month : kMonths) {
    if (word == month) return month;
  }
  return std::nullopt;
}

std::string keep_ascii_digits(std::string_view text) {
  std::string digits;
  for (const char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits;
}

std::optional<std::string> normalize_date(std::string_view text) {
  if (!first_word_may_be(text, may_start_date)) return std::nullopt;
  const std::string_view orig = trim_whitespace(text);
  const std::string s = lowercase(orig);
  if (s.empty()) return std::nullopt;
  const std::vector<std::string_view> words = split_whitespace(s);
  // The speaker's own words are read only for a month name, which only these forms hold.
  const bool namesMonth = s.starts_with("the ") || (!words.empty() && match_month(words[0]));
  const std::vector<std::string_view> orig_words =
      namesMonth ? split_whitespace(orig) : std::vector<std::string_view>{};
  if (auto written = quarter(s)) return written;
  if (auto written = era(s)) return written;
  if (auto written = decade(s)) return written;
  if (auto written = day_of_month(s, orig_words)) return written;
  if (auto written = month_and_year(words, orig_words)) return written;
  if (auto written = month_and_day(words, orig_words)) return written;
  return bare_year(s, words);
}

}  // namespace textnorm
