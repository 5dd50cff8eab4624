#include "textnorm/src/tn/en/time.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <span>
#include <vector>

#include "textnorm/src/lib/whitespace.h"
#include "textnorm/src/tn/en/ascii.h"
#include "textnorm/src/tn/en/number_words.h"

namespace textnorm {
namespace {

struct Suffix {
  std::string_view written;
  std::string_view spoken;
};

constexpr std::array<Suffix, 12> kTimeZones = {{{"e.s.t", "EST"},
                                                {"est", "EST"},
                                                {"p.s.t", "PST"},
                                                {"pst", "PST"},
                                                {"c.s.t", "CST"},
                                                {"cst", "CST"},
                                                {"m.s.t", "MST"},
                                                {"mst", "MST"},
                                                {"g.m.t", "GMT"},
                                                {"gmt", "GMT"},
                                                {"u.t.c", "UTC"},
                                                {"utc", "UTC"}}};

// The first suffix of the given length range that ends the text, removed.
std::string_view takeSuffix(std::string& text, std::span<const Suffix> suffixes,
                            std::size_t shortest, std::size_t longest) {
  for (const Suffix& suffix : suffixes) {
    if (suffix.written.size() < shortest || suffix.written.size() > longest) continue;
    if (text.ends_with(suffix.written)) {
      text.erase(text.size() - suffix.written.size());
      return suffix.spoken;
    }
  }
  return {};
}

std::string_view takeDayPeriod(std::string& text) {
  static constexpr std::array<Suffix, 6> kPeriods = {
      {{"a.m.", "AM"}, {"p.m.", "PM"}, {"a.m", "AM"}, {"p.m", "PM"}, {"am", "AM"}, {"pm", "PM"}}};
  if (text.size() > 3) {
    if (auto word = takeSuffix(text, kPeriods, 4, 4); !word.empty()) return word;
  }
  if (text.size() >= 3) {
    if (auto word = takeSuffix(text, kPeriods, 3, 3); !word.empty()) return word;
  }
  if (text.size() >= 2) return takeSuffix(text, kPeriods, 2, 2);
  return {};
}

std::string_view pluralWord(std::uint32_t count, std::string_view singular,
                            std::string_view plural) {
  return count == 1 ? singular : plural;
}

std::optional<std::string> colonTime(std::string_view rest, bool withPeriod) {
  std::vector<std::uint32_t> parts;
  while (true) {
    const std::size_t colon = rest.find(':');
    const auto part = parse_time_number(rest.substr(0, colon));
    if (!part) return std::nullopt;
    parts.push_back(*part);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  if (parts.size() == 2) {
    if (parts[0] > 23 || parts[1] > 59) return std::nullopt;
    return hour_minute_words(parts[0], parts[1], !withPeriod);
  }
  if (parts.size() == 3) {
    const auto [h, m, s] = std::array{parts[0], parts[1], parts[2]};
    if (h > 23 || m > 59 || s > 59) return std::nullopt;
    return number_to_words(h) + " " + std::string(pluralWord(h, "hour", "hours")) + " " +
           number_to_words(m) + " " + std::string(pluralWord(m, "minute", "minutes")) + " and " +
           number_to_words(s) + " " + std::string(pluralWord(s, "second", "seconds"));
  }
  return std::nullopt;
}

}  // namespace

std::string hour_minute_words(std::uint32_t hour, std::uint32_t minute, bool say_oclock) {
  if (minute >= 10) return number_to_words(hour) + " " + number_to_words(minute);
  if (minute >= 1) return number_to_words(hour) + " oh " + number_to_words(minute);
  return say_oclock ? number_to_words(hour) + " o'clock" : number_to_words(hour);
}

std::optional<std::uint32_t> parse_time_number(std::string_view text) {
  text = trim_whitespace(text);
  if (text.empty() || !all_ascii_digits(text)) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::string> tn_time(std::string_view span) {
  // Lower-cased in ASCII: every other character makes the span decline anyway, whatever its case.
  std::string text(trim_whitespace(span));
  std::transform(text.begin(), text.end(), text.begin(), ascii_lower);
  std::string_view zone;
  if (text.size() > 4) {
    zone = takeSuffix(text, kTimeZones, 0, 5);
  } else if (text.size() >= 3) {
    zone = takeSuffix(text, kTimeZones, 3, 3);
  }
  text.resize(trim_whitespace_end(text).size());
  const std::string_view period = takeDayPeriod(text);
  const std::string_view rest = trim_whitespace(text);
  std::optional<std::string> reading;
  if (rest.find(':') != std::string_view::npos) {
    reading = colonTime(rest, !period.empty());
  } else if (!period.empty()) {
    if (const std::size_t point = rest.find('.'); point != std::string_view::npos) {
      const auto hour = parse_time_number(rest.substr(0, point));
      const auto minute = parse_time_number(rest.substr(point + 1));
      if (hour && minute && *hour <= 23 && *minute <= 59) {
        reading = hour_minute_words(*hour, *minute, false);
      }
    } else if (const auto hour = parse_time_number(rest); hour && *hour <= 23) {
      reading = number_to_words(*hour);
    }
  }
  if (!reading) return std::nullopt;
  if (!period.empty()) *reading += " " + std::string(period);
  if (!zone.empty()) *reading += " " + std::string(zone);
  return reading;
}

}  // namespace textnorm
