#include "engine/tts/frontend/english_text_normalizer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/foundation/app_logger.h"
#include "engine/tts/frontend/say_as_interpreter.h"
#include "engine/tts/frontend/synthesis_characters.h"
#include "engine/tts/frontend/text_normalization_library.h"
#include "platform/text/number_text.h"
#include "platform/text/regex.h"
#include "platform/text/text_case.h"

namespace corvane::EnglishTextNormalizer {

namespace {

using platform::text::Regex;
using platform::text::RegexOptions;

struct EnglishNormalizerPatterns {
  Regex parenthesizedNumeral;
  Regex listMarkerNumeral;
  Regex numeralValue;
  Regex clockTime;
  Regex decade;
  Regex decimal;
  Regex ordinal;
  Regex leadingZeros;
  Regex year;
  Regex cardinal;
};

const EnglishNormalizerPatterns& englishNormalizerPatterns() {
  static const EnglishNormalizerPatterns patterns{
      Regex("(?<!\\p{L})\\(([ivx]{1,7}|[IVX]{1,7})\\)(?![\\p{L}0-9])"),
      Regex("(^[ \\t]*|[;:,.]\\s)([ivx]{1,7}|[IVX]{1,7})(\\)(?![\\p{L}0-9])|\\.(?=\\s))",
            RegexOptions::anchorsMatchLines),
      Regex("^(X{0,3})(IX|IV|V?I{0,3})$"),
      Regex("(?<![A-Za-z0-9.,:])(1[0-2]|[1-9]):([0-5][0-9])\\s*([AaPp])(?:\\.[Mm]\\.?|[Mm])"
            "(?![A-Za-z])"),
      Regex("(?<![A-Za-z0-9.,:])'?([0-9]{4}|[0-9]{2})s(?![A-Za-z0-9])"),
      Regex("(?<![A-Za-z0-9.,:])([0-9]+)\\.([0-9]+)(?![A-Za-z0-9])(?![.,:][0-9])"),
      Regex("(?<![A-Za-z0-9.,:])([0-9]+)(st|nd|rd|th)(?![A-Za-z])"),
      Regex("(?<![A-Za-z0-9.,:])(0[0-9]+)(?![A-Za-z0-9])(?![.,:][0-9])"),
      Regex("(?<![A-Za-z0-9.,:])([0-9]{4})(?![A-Za-z0-9])(?![.,:][0-9])"),
      Regex("(?<![A-Za-z0-9.,:])([0-9]+)(?![A-Za-z0-9])(?![.,:][0-9])"),
  };
  return patterns;
}

const AppLogger& englishTextNormalizerLogger() {
  static const AppLogger logger("EnglishTextNormalizer");
  return logger;
}

constexpr std::array<std::pair<std::string_view, int>, 10> romanUnitValues{{
    {"", 0},
    {"I", 1},
    {"II", 2},
    {"III", 3},
    {"IV", 4},
    {"V", 5},
    {"VI", 6},
    {"VII", 7},
    {"VIII", 8},
    {"IX", 9},
}};

using Groups = std::vector<std::string>;
using ReplacementRule = std::function<std::optional<std::string>(const Groups&)>;

std::vector<platform::text::RegexMatch> englishPatternMatches(const Regex& pattern,
                                                              std::string_view text) {
  try {
    return pattern.matches(text);
  } catch (const platform::text::RegexError& error) {
    // A runaway search counts as no match: the text goes on as it was.
    englishTextNormalizerLogger().warning(std::string("Pattern search stopped: ") + error.what());
    return {};
  }
}

// Matches are replaced from the last to the first, so the earlier ranges stay valid; every rule
// reads the groups of the text as it was before the pass.
std::string replacingMatches(const Regex& pattern, const std::string& text,
                             const ReplacementRule& rule) {
  const auto matches = englishPatternMatches(pattern, text);
  if (matches.empty()) return text;
  std::string result = text;
  for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
    Groups groups;
    for (const auto& range : match->groups) {
      groups.push_back(range ? text.substr(range->location, range->length) : std::string());
    }
    if (auto replacement = rule(groups)) {
      result.replace(match->range().location, match->range().length, *replacement);
    }
  }
  return result;
}

// Words from the say-as interpreter; none when they still hold a number, which means the
// interpreter could not read it.
std::optional<std::string> numberWords(std::string_view number, std::string_view kind) {
  std::string words = SayAsInterpreter::interpret(number, kind);
  if (kind != "digits") std::replace(words.begin(), words.end(), '-', ' ');
  if (SynthesisCharacters::containsNumberCharacter(words)) return std::nullopt;
  return words;
}

std::optional<std::string> integerWords(std::int64_t value, std::string_view kind) {
  return numberWords(platform::text::integerText(value), kind);
}

std::optional<int> romanNumeralValue(std::string_view numeral) {
  const std::string upper = platform::text::uppercased(numeral);
  const auto matches = englishPatternMatches(englishNormalizerPatterns().numeralValue, upper);
  if (matches.empty()) return std::nullopt;
  const auto tens = matches.front().group(1);
  const auto units = matches.front().group(2);
  const std::string_view unitText =
      units ? std::string_view(upper).substr(units->location, units->length) : "";
  const auto unit = std::find_if(romanUnitValues.begin(), romanUnitValues.end(),
                                 [&](const auto& entry) { return entry.first == unitText; });
  if (unit == romanUnitValues.end()) return std::nullopt;
  const int value = unit->second + 10 * static_cast<int>(tens ? tens->length : 0);
  if (value < 1) return std::nullopt;
  return value;
}

// A lone lower-case numeral reads as a number unless it could be a letter ("v", "x", "xx");
// with two or more numerals in the text, any of them does.
std::optional<std::string> romanNumeralWords(std::string_view numeral, bool force) {
  if (!force) {
    if (platform::text::lowercased(numeral) != numeral) return std::nullopt;
    const bool allX = std::all_of(numeral.begin(), numeral.end(), [](char c) { return c == 'x'; });
    if (numeral != "i" && (numeral.size() < 2 || allX)) return std::nullopt;
  }
  const auto value = romanNumeralValue(numeral);
  if (!value) return std::nullopt;
  return integerWords(*value, "cardinal");
}

std::string convertingRomanNumerals(const std::string& text) {
  const EnglishNormalizerPatterns& patterns = englishNormalizerPatterns();
  std::size_t candidates = 0;
  const auto countCandidates = [&](const Regex& pattern, std::size_t group) {
    for (const auto& match : englishPatternMatches(pattern, text)) {
      const auto range = match.group(group);
      if (range &&
          romanNumeralValue(std::string_view(text).substr(range->location, range->length))) {
        ++candidates;
      }
    }
  };
  countCandidates(patterns.parenthesizedNumeral, 1);
  countCandidates(patterns.listMarkerNumeral, 2);
  if (candidates == 0) return text;
  const bool force = candidates >= 2;
  const std::string parenthesized =
      replacingMatches(patterns.parenthesizedNumeral, text,
                       [force](const Groups& groups) -> std::optional<std::string> {
                         const auto words = romanNumeralWords(groups[1], force);
                         if (!words) return std::nullopt;
                         return "(" + *words + ")";
                       });
  return replacingMatches(patterns.listMarkerNumeral, parenthesized,
                          [force](const Groups& groups) -> std::optional<std::string> {
                            const auto words = romanNumeralWords(groups[2], force);
                            if (!words) return std::nullopt;
                            return groups[1] + *words + groups[3];
                          });
}

std::optional<std::string> clockTimeWords(const Groups& groups) {
  const auto words = numberWords(groups[1] + ":" + groups[2], "time");
  if (!words) return std::nullopt;
  return *words + (platform::text::lowercased(groups[3]) == "p" ? " p m" : " a m");
}

std::optional<std::string> decadeWords(const Groups& groups) {
  const std::string& number = groups[1];
  if (number.back() != '0' || SynthesisCharacters::parseInteger(number) == 0) return std::nullopt;
  const auto words = numberWords(number, number.size() == 4 ? "year" : "cardinal");
  if (!words) return std::nullopt;
  std::vector<std::string> pieces;
  for (std::size_t start = 0; start <= words->size();) {
    const std::size_t end = std::min(words->find(' ', start), words->size());
    if (end > start) pieces.push_back(words->substr(start, end - start));
    start = end + 1;
  }
  if (pieces.empty()) return std::nullopt;
  std::string& last = pieces.back();
  if (last.back() == 'y') {
    last.replace(last.size() - 1, 1, "ies");
  } else {
    last += 's';
  }
  std::string joined;
  for (const std::string& piece : pieces) joined += (joined.empty() ? "" : " ") + piece;
  return joined;
}

std::optional<std::string> decimalWords(const Groups& groups) {
  const auto whole = numberWords(groups[1], "cardinal");
  const auto fraction = numberWords(groups[2], "digits");
  if (!whole || !fraction) return std::nullopt;
  return *whole + " point " + *fraction;
}

std::optional<std::string> ordinalNumberWords(const Groups& groups) {
  const auto value = SynthesisCharacters::parseInteger(groups[1]);
  if (!value) return std::nullopt;
  const std::int64_t lastTwo = *value % 100;
  std::string_view expected = "th";
  if (lastTwo < 11 || lastTwo > 13) {
    switch (*value % 10) {
      case 1:
        expected = "st";
        break;
      case 2:
        expected = "nd";
        break;
      case 3:
        expected = "rd";
        break;
      default:
        break;
    }
  }
  if (platform::text::lowercased(groups[2]) != expected) return std::nullopt;
  return numberWords(groups[1], "ordinal");
}

std::optional<std::string> yearWords(const Groups& groups) {
  const auto value = SynthesisCharacters::parseInteger(groups[1]);
  if (!value || *value < 1000 || *value > 2099) return std::nullopt;
  return numberWords(groups[1], "year");
}

std::string runningNumberPasses(const std::string& text) {
  const EnglishNormalizerPatterns& patterns = englishNormalizerPatterns();
  std::string result = replacingMatches(patterns.clockTime, text, clockTimeWords);
  result = replacingMatches(patterns.decade, result, decadeWords);
  result = replacingMatches(patterns.decimal, result, decimalWords);
  result = replacingMatches(patterns.ordinal, result, ordinalNumberWords);
  result = replacingMatches(patterns.leadingZeros, result,
                            [](const Groups& groups) { return numberWords(groups[1], "digits"); });
  result = replacingMatches(patterns.year, result, yearWords);
  return replacingMatches(patterns.cardinal, result,
                          [](const Groups& groups) { return numberWords(groups[1], "cardinal"); });
}

}  // namespace

std::string normalize(std::string_view text) {
  const std::string prepared =
      convertingRomanNumerals(TextNormalizationLibraries::withoutNulCharacters(text));
  auto spoken = TextNormalizationLibraries::spokenForm(prepared, "en");
  if (spoken && *spoken != prepared) return std::move(*spoken);
  return runningNumberPasses(prepared);
}

}  // namespace corvane::EnglishTextNormalizer
