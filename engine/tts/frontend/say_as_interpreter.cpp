#include "engine/tts/frontend/say_as_interpreter.h"

#include <unicode/locid.h>
#include <unicode/rbnf.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

#include "engine/tts/frontend/synthesis_characters.h"
#include "platform/text/characters.h"
#include "platform/text/icu_strings.h"
#include "platform/text/number_text.h"
#include "platform/text/regex.h"
#include "platform/text/text_case.h"

namespace corvane::SayAsInterpreter {

namespace {

using SynthesisCharacters::isNumberCharacter;
using SynthesisCharacters::keepingNumberCharacters;
using SynthesisCharacters::parseInteger;
using SynthesisCharacters::trimmingBlanks;

constexpr std::array<std::string_view, 20> sayAsOrdinalTable{
    "",           "first",     "second",    "third",       "fourth",     "fifth",     "sixth",
    "seventh",    "eighth",    "ninth",     "tenth",       "eleventh",   "twelfth",   "thirteenth",
    "fourteenth", "fifteenth", "sixteenth", "seventeenth", "eighteenth", "nineteenth"};

constexpr std::array<std::string_view, 13> sayAsMonthNames{
    "",     "January", "February",  "March",   "April",    "May",     "June",
    "July", "August",  "September", "October", "November", "December"};

constexpr std::array<std::string_view, 10> sayAsDigitWords{"zero", "one", "two",   "three", "four",
                                                           "five", "six", "seven", "eight", "nine"};

// ICU formatters are not documented as safe for concurrent use, so the one shared instance is
// used under a lock.
struct SpellOutFormatter {
  SpellOutFormatter() {
    UErrorCode status = U_ZERO_ERROR;
    format = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT,
                                                          icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) format.reset();
  }

  std::mutex lock;
  std::unique_ptr<icu::RuleBasedNumberFormat> format;
};

SpellOutFormatter& spellOutFormatter() {
  static SpellOutFormatter shared;
  return shared;
}

const platform::text::Regex& datePartPattern() {
  static const platform::text::Regex pattern("\\d+");
  return pattern;
}

const platform::text::Regex& minutesPattern() {
  static const platform::text::Regex pattern("(\\d+)'");
  return pattern;
}

const platform::text::Regex& secondsPattern() {
  static const platform::text::Regex pattern("(\\d+)\"");
  return pattern;
}

std::string cardinalWords(std::int64_t value) {
  return cardinal(platform::text::integerText(value));
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string joinedWithSpaces(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (!joined.empty()) joined += ' ';
    joined += part;
  }
  return joined;
}

std::vector<std::string_view> splitDroppingEmpty(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(separator, start), text.size());
    if (end > start) pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

std::string yearFromText(std::string_view content, std::string_view trimmed) {
  const std::string kept = keepingNumberCharacters(trimmed);
  const auto value = kept.empty() ? std::nullopt : parseInteger(kept);
  return value ? year(*value) : std::string(content);
}

// A match's first group as an integer, 0 when there is no match or it does not parse.
std::int64_t firstGroupValue(const platform::text::Regex& pattern, std::string_view text) {
  const auto matches = pattern.matches(text);
  if (matches.empty()) return 0;
  const auto group = matches.front().group(1);
  if (!group) return 0;
  return parseInteger(text.substr(group->location, group->length)).value_or(0);
}

}  // namespace

std::string interpret(std::string_view content, std::string_view interpretAs,
                      std::optional<std::string_view> format) {
  const std::string lowered = platform::text::lowercased(interpretAs);
  const std::string_view key = trimmingBlanks(lowered);
  const std::string_view text = trimmingBlanks(content);
  if (key == "characters" || key == "spell-out") return characters(text);
  if (key == "cardinal" || key == "number") return cardinal(text);
  if (key == "ordinal") return ordinal(text);
  if (key == "year") return yearFromText(content, text);
  if (key == "digits") return digits(text);
  if (key == "date") return date(text, format);
  if (key == "time") return time(text);
  if (key == "telephone") return telephone(text);
  if (key == "fraction") return fraction(text);
  return std::string(content);
}

std::string characters(std::string_view text) {
  std::string spelled;
  for (const std::string_view character : platform::text::graphemes(text)) {
    if (!spelled.empty()) spelled += ' ';
    spelled += character;
  }
  return spelled;
}

std::string cardinal(std::string_view text) {
  const std::string kept = keepingNumberCharacters(text, true);
  const auto value = kept.empty() ? std::nullopt : parseInteger(kept);
  if (!value) return std::string(text);
  auto words = spellOut(*value);
  return words ? std::move(*words) : std::string(text);
}

std::string ordinal(std::string_view text) {
  const auto value = parseInteger(keepingNumberCharacters(text));
  return value ? ordinalWords(*value) : std::string(text);
}

std::string digits(std::string_view text) {
  std::string words;
  for (const std::string_view character : platform::text::graphemes(text)) {
    const auto value = parseInteger(character);
    if (!value || *value < 0 || *value > 9) continue;
    if (!words.empty()) words += ' ';
    words += sayAsDigitWords[static_cast<std::size_t>(*value)];
  }
  return words;
}

std::string telephone(std::string_view text) { return digits(keepingNumberCharacters(text)); }

std::optional<std::string> spellOut(std::int64_t value) {
  SpellOutFormatter& formatter = spellOutFormatter();
  if (!formatter.format) return std::nullopt;
  icu::UnicodeString words;
  {
    const std::lock_guard guard(formatter.lock);
    formatter.format->format(static_cast<int64_t>(value), words);
  }
  if (words.isEmpty()) return std::nullopt;
  return platform::text::toUtf8(words);
}

std::string year(std::int64_t value) {
  if (value < 1000 || value > 9999) return cardinalWords(value);
  const std::int64_t high = value / 100;
  const std::int64_t low = value % 100;
  if (low == 0) return value == 2000 ? "two thousand" : cardinalWords(high) + " hundred";
  if (value >= 2001 && value <= 2009) return "two thousand " + cardinalWords(low);
  if (low >= 10) return cardinalWords(high) + " " + cardinalWords(low);
  return cardinalWords(high) + " oh " + cardinalWords(low);
}

std::string ordinalWords(std::int64_t value) {
  if (value >= 1 && value <= 19)
    return std::string(sayAsOrdinalTable[static_cast<std::size_t>(value)]);
  const auto words = spellOut(value);
  if (!words) return platform::text::integerText(value) + "th";
  return ordinalize(*words, value);
}

std::string ordinalize(std::string_view cardinalWords, std::int64_t value) {
  // The magnitude's last digits, without overflow for the most negative value.
  const std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::string words(cardinalWords);
  const auto replacingEnding = [&](std::string_view ending, std::string_view replacement) {
    if (!endsWith(words, ending)) return false;
    words.replace(words.size() - ending.size(), ending.size(), replacement);
    return true;
  };
  const std::uint64_t lastTwo = magnitude % 100;
  if (lastTwo >= 11 && lastTwo <= 13) {
    static constexpr std::array<std::array<std::string_view, 2>, 3> teens{
        {{"eleven", "eleventh"}, {"twelve", "twelfth"}, {"thirteen", "thirteenth"}}};
    const auto& [ending, replacement] = teens[lastTwo - 11];
    if (replacingEnding(ending, replacement)) return words;
    return words + "th";
  }
  bool replaced = false;
  switch (magnitude % 10) {
    case 0:
      replaced = replacingEnding("y", "ieth");
      break;
    case 1:
      replaced = replacingEnding("one", "first");
      break;
    case 2:
      replaced = replacingEnding("two", "second");
      break;
    case 3:
      replaced = replacingEnding("three", "third");
      break;
    case 5:
      replaced = replacingEnding("five", "fifth");
      break;
    case 8:
      replaced = replacingEnding("eight", "eighth");
      break;
    case 9:
      replaced = replacingEnding("nine", "ninth");
      break;
    default:
      break;
  }
  return replaced ? words : words + "th";
}

std::vector<std::int64_t> numbers(std::string_view text) {
  std::vector<std::int64_t> values;
  for (const auto& match : datePartPattern().matches(text)) {
    const auto range = match.range();
    if (const auto value = parseInteger(text.substr(range.location, range.length))) {
      values.push_back(*value);
    }
  }
  return values;
}

std::string formatDate(const std::vector<std::int64_t>& values, std::string_view format) {
  const auto month = [](std::int64_t value) -> std::optional<std::string> {
    if (value < 1 || value > 12) return std::nullopt;
    return std::string(sayAsMonthNames[static_cast<std::size_t>(value)]);
  };
  const auto ordinalPart = [](std::int64_t value) -> std::optional<std::string> {
    return ordinalWords(value);
  };
  const auto yearPart = [](std::int64_t value) -> std::optional<std::string> {
    return year(value);
  };
  using Part = std::optional<std::string> (*)(std::int64_t);
  struct Layout {
    std::string_view name;
    std::vector<Part> parts;
  };
  const std::array<Layout, 8> layouts{{
      {"mdy", {month, ordinalPart, yearPart}},
      {"dmy", {ordinalPart, month, yearPart}},
      {"ymd", {yearPart, month, ordinalPart}},
      {"md", {month, ordinalPart}},
      {"dm", {ordinalPart, month}},
      {"y", {yearPart}},
      {"m", {month}},
      {"d", {ordinalPart}},
  }};
  const Layout* layout = &layouts.front();
  for (const Layout& candidate : layouts) {
    if (candidate.name == format) layout = &candidate;
  }
  if (values.size() < layout->parts.size()) return "";
  std::vector<std::string> words;
  for (std::size_t index = 0; index < layout->parts.size(); ++index) {
    auto part = layout->parts[index](values[index]);
    if (!part) return "";
    words.push_back(std::move(*part));
  }
  return joinedWithSpaces(words);
}

std::string date(std::string_view text, std::optional<std::string_view> format) {
  const std::vector<std::int64_t> values = numbers(text);
  if (values.empty()) return std::string(text);
  const std::string layout = format ? platform::text::lowercased(*format) : "mdy";
  std::string words = formatDate(values, layout);
  return words.empty() ? std::string(text) : words;
}

std::string time(std::string_view text) {
  if (text.find_first_of("'\"") != std::string_view::npos) return duration(text);
  if (text.find(':') != std::string_view::npos) return clockTime(text);
  return std::string(text);
}

std::string duration(std::string_view text) {
  const std::int64_t minutes = firstGroupValue(minutesPattern(), text);
  const std::int64_t seconds = firstGroupValue(secondsPattern(), text);
  std::vector<std::string> parts;
  if (minutes >= 1)
    parts.push_back(cardinalWords(minutes) + (minutes == 1 ? " minute" : " minutes"));
  if (seconds >= 1)
    parts.push_back(cardinalWords(seconds) + (seconds == 1 ? " second" : " seconds"));
  return parts.empty() ? std::string(text) : joinedWithSpaces(parts);
}

std::string clockTime(std::string_view text) {
  std::vector<std::int64_t> values;
  for (const std::string_view piece : splitDroppingEmpty(text, ':')) {
    if (const auto value = parseInteger(trimmingBlanks(piece))) values.push_back(*value);
  }
  if (values.size() < 2) return std::string(text);
  const std::int64_t hours = values[0];
  const std::int64_t minutes = values[1];
  if (minutes == 0) return cardinalWords(hours) + " o'clock";
  if (minutes >= 1 && minutes <= 9) return cardinalWords(hours) + " oh " + cardinalWords(minutes);
  return cardinalWords(hours) + " " + cardinalWords(minutes);
}

std::string fraction(std::string_view text) {
  std::string spaced(text);
  std::replace(spaced.begin(), spaced.end(), '+', ' ');
  const auto pieces = splitDroppingEmpty(spaced, ' ');
  if (pieces.size() == 2) {
    const auto whole = parseInteger(pieces[0]);
    const auto rest = whole ? simpleFraction(pieces[1]) : std::nullopt;
    if (rest) return cardinalWords(*whole) + " and " + *rest;
  }
  auto words = simpleFraction(text);
  return words ? std::move(*words) : std::string(text);
}

std::optional<std::string> simpleFraction(std::string_view text) {
  const auto pieces = splitDroppingEmpty(text, '/');
  if (pieces.size() != 2) return std::nullopt;
  const auto numerator = parseInteger(trimmingBlanks(pieces[0]));
  const auto denominator = parseInteger(trimmingBlanks(pieces[1]));
  if (!numerator || !denominator || *denominator <= 0) return std::nullopt;
  return fractionWords(*numerator, *denominator);
}

std::string fractionWords(std::int64_t numerator, std::int64_t denominator) {
  if (denominator == 2) return numerator == 1 ? "one half" : cardinalWords(numerator) + " halves";
  if (denominator == 4) {
    return numerator == 1 ? "one quarter" : cardinalWords(numerator) + " quarters";
  }
  std::string words = cardinalWords(numerator) + " " + ordinalWords(denominator);
  return numerator == 1 ? words : words + "s";
}

}  // namespace corvane::SayAsInterpreter
