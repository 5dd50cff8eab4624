#include "textnorm/src/itn/en/time.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "textnorm/src/itn/en/cardinal.h"
#include "textnorm/src/itn/en/spoken_text.h"

namespace textnorm {
namespace {

std::optional<std::uint64_t> clock_value(std::string_view text) {
  const auto value = parse_cardinal_64(text);
  if (!value || *value < 0) return std::nullopt;
  return static_cast<std::uint64_t>(*value);
}

std::string_view strip_leading(std::string_view text, std::string_view prefix) {
  while (text.starts_with(prefix)) text.remove_prefix(prefix.size());
  return text;
}

std::string_view strip_trailing_words(std::string_view text, std::string_view suffix) {
  while (text.ends_with(suffix)) text.remove_suffix(suffix.size());
  return text;
}

std::uint64_t hour_before(std::uint64_t hour) { return hour == 1 ? 12 : hour - 1; }

struct SpokenTime {
  std::string_view orig;  // trimmed span, cut as `s` is cut
  std::string_view s;     // lower-case
  std::string period;
  std::string zone;

  bool marked() const { return !period.empty() || !zone.empty(); }
  std::string format(std::uint64_t hour, std::uint64_t minute) const {
    return format_time(hour, minute, period, zone);
  }
};

void cut_to(SpokenTime& time, std::size_t length) {
  time.s = trim_whitespace(time.s.substr(0, length));
  time.orig = time.orig.substr(0, time.s.size());
}

void take_zone(SpokenTime& time) {
  static constexpr std::string_view kZones[] = {"g m t", "gmt",   "e s t", "est",   "p s t",
                                                "pst",   "c s t", "cst",   "m s t", "mst"};
  for (const std::string_view zone : kZones) {
    if (!time.s.ends_with(zone)) continue;
    std::string written(time.orig.substr(time.orig.size() - zone.size()));
    std::erase(written, ' ');
    time.zone = written;
    cut_to(time, time.s.size() - zone.size());
    return;
  }
}

void take_period(SpokenTime& time) {
  struct Period {
    std::string_view suffix;
    std::string_view written;
    bool speaker_case;
  };
  static constexpr Period kPeriods[] = {{" a m", "a.m.", true},
                                        {" am", "a.m.", true},
                                        {" p m", "p.m.", true},
                                        {" pm", "p.m.", true},
                                        {" in the morning", "a.m.", false},
                                        {" in the afternoon", "p.m.", false},
                                        {" in the evening", "p.m.", false}};
  for (const Period& period : kPeriods) {
    if (!time.s.ends_with(period.suffix)) continue;
    std::string written(period.written);
    const std::string_view spoken = time.orig.substr(time.orig.size() - period.suffix.size());
    const bool any_lower =
        std::any_of(spoken.begin(), spoken.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    if (period.speaker_case && !any_lower) {
      for (char& c : written) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
    }
    time.period = written;
    cut_to(time, time.s.size() - period.suffix.size());
    return;
  }
}

std::optional<std::string> past_the_hour(const SpokenTime& time) {
  for (const auto& [prefix, minute] :
       {std::pair<std::string_view, std::uint64_t>{"quarter past ", 15}, {"half past ", 30}}) {
    if (!time.s.starts_with(prefix)) continue;
    const auto hour = clock_value(strip_leading(time.s, prefix));
    if (!hour) return std::nullopt;
    return time.format(*hour, minute);
  }
  return std::nullopt;
}

std::optional<std::string> o_clock(const SpokenTime& time) {
  if (!time.s.ends_with(" o'clock") && !time.s.ends_with(" oclock")) return std::nullopt;
  const auto hour =
      clock_value(strip_trailing_words(strip_trailing_words(time.s, " o'clock"), " oclock"));
  if (!hour) return std::nullopt;
  return time.format(*hour, 0);
}

// Without a word for minutes, "M to H" is a time only for the counts that clocks are read in:
// "nine to five" is a span of hours.
bool is_minutes_to(std::uint64_t minutes, bool said_minutes) {
  if (minutes < 1 || minutes > 59) return false;
  return said_minutes || minutes == 5 || minutes == 10 || minutes == 20 || minutes == 25;
}

std::optional<std::string> minutes_to_the_hour(const SpokenTime& time) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t at = time.s.find(" to "); at != std::string_view::npos;
       at = time.s.find(" to ", start)) {
    parts.push_back(time.s.substr(start, at - start));
    start = at + 4;
  }
  parts.push_back(time.s.substr(start));
  if (parts.size() != 2) return std::nullopt;
  std::string_view minutes_text = parts[0];
  for (const std::string_view suffix : {" min", " mins", " minute", " minutes"}) {
    minutes_text = strip_trailing_words(minutes_text, suffix);
  }
  const bool said_minutes = minutes_text.size() != parts[0].size();
  const auto hour = clock_value(parts[1]);
  if (!hour || *hour == 0) return std::nullopt;
  if (const auto minutes = clock_value(minutes_text)) {
    if (!is_minutes_to(*minutes, said_minutes)) return std::nullopt;
    return time.format(hour_before(*hour), 60 - *minutes);
  }
  if (!time.marked()) return std::nullopt;
  const std::vector<std::string_view> words = split_whitespace(minutes_text);
  if (words.size() < 2) return std::nullopt;
  const auto minutes = clock_value(words.back());
  if (!minutes || !is_minutes_to(*minutes, said_minutes) || *hour > 24) return std::nullopt;
  const std::vector<std::string_view> orig_words = split_whitespace(time.orig);
  return join_words(orig_words, 0, words.size() - 1) + " " +
         time.format(hour_before(*hour), 60 - *minutes);
}

std::optional<std::uint64_t> hour_word_value(std::string_view word) {
  static constexpr std::string_view kHours[] = {"one",  "two", "three",  "four",
                                                "five", "six", "seven",  "eight",
                                                "nine", "ten", "eleven", "twelve"};
  for (std::size_t i = 0; i < std::size(kHours); ++i) {
    if (word == kHours[i]) return i + 1;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> spoken_minutes(const std::vector<std::string_view>& words) {
  if (words.size() == 2) {
    // A single digit word is no count of minutes: "two three" is two numbers.
    const auto minutes = clock_value(words[1]);
    if (minutes && *minutes >= 10 && *minutes < 60) return minutes;
    return std::nullopt;
  }
  if (words.size() != 3) return std::nullopt;
  if (words[1] == "o" || words[1] == "oh") {
    const auto minutes = clock_value(words[2]);
    if (minutes && *minutes < 10) return minutes;
    return std::nullopt;
  }
  const bool tens =
      words[1] == "twenty" || words[1] == "thirty" || words[1] == "forty" || words[1] == "fifty";
  const auto unit = hour_word_value(words[2]);
  if (!tens || !unit || *unit > 9) return std::nullopt;
  const auto minutes = clock_value(join_words(words, 1, 3));
  if (minutes && *minutes < 60) return minutes;
  return std::nullopt;
}

std::optional<std::string> hour_and_minutes(const SpokenTime& time) {
  const std::vector<std::string_view> words = split_whitespace(time.s);
  if (words.size() == 1) {
    if (!time.marked()) return std::nullopt;
    const auto hour = clock_value(words[0]);
    if (!hour || *hour < 1 || *hour > 24) return std::nullopt;
    return time.format(*hour, 0);
  }
  if (words.size() < 2) return std::nullopt;
  const auto hour = hour_word_value(words[0]);
  if (!hour) return std::nullopt;
  const auto minutes = spoken_minutes(words);
  if (!minutes) return std::nullopt;
  if (!time.marked() && *hour >= 10 && *minutes >= 10) return std::nullopt;
  return time.format(*hour, *minutes);
}

// Every time ends in its zone (matched as the end of a word), its period, "o'clock" or the number
// of its hour or minutes.
bool may_end_time(std::string_view word) {
  if (may_be_number_word(word)) return true;
  for (const std::string_view end :
       {"t", "m", "am", "pm", "morning", "afternoon", "evening", "o'clock", "oclock"}) {
    if (word == end) return true;
  }
  for (const std::string_view zone : {"gmt", "est", "pst", "cst", "mst"}) {
    if (word.ends_with(zone)) return true;
  }
  return false;
}

}  // namespace

std::string format_time(std::uint64_t hour, std::uint64_t minute, std::string_view period,
                        std::string_view zone) {
  const auto two_digits = [](std::uint64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    return text.size() < 2 ? "0" + text : text;
  };
  std::string written = two_digits(hour) + ":" + two_digits(minute);
  if (!period.empty()) written += " " + std::string(period);
  if (!zone.empty()) written += " " + std::string(zone);
  return written;
}

std::optional<std::string> normalize_time(std::string_view text) {
  if (!last_word_may_be(text, may_end_time)) return std::nullopt;
  const std::string_view orig = trim_whitespace(text);
  const std::string lowered = lowercase(orig);
  // Zone and period keep the speaker's capitals, cut from the span where the lower-case copy
  // found them; that needs both to have one length.
  if (lowered.size() != orig.size() || lowered.empty()) return std::nullopt;
  SpokenTime time{orig, lowered, {}, {}};
  take_zone(time);
  take_period(time);
  if (auto written = past_the_hour(time)) return written;
  if (auto written = o_clock(time)) return written;
  if (time.s.starts_with("quarter to ")) {
    if (const auto hour = clock_value(strip_leading(time.s, "quarter to ")); hour && *hour > 0) {
      return time.format(hour_before(*hour), 45);
    }
  } else if (auto written = minutes_to_the_hour(time)) {
    return written;
  }
  return hour_and_minutes(time);
}

}  // namespace textnorm
