#include "engine/tts/luxtts/frontend/luxtts_english_normalizer.h"

#include <array>
#include <charconv>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/text/regex.h"

namespace corvane::LuxTtsEnglishNormalizer {

namespace {

using platform::text::Regex;
using platform::text::RegexMatch;
using platform::text::RegexOptions;

constexpr std::array<std::pair<std::string_view, std::string_view>, 15> punctuationFolds = {{
    {"\xEF\xBC\x8C", ","},
    {"\xE3\x80\x82", "."},
    {"\xEF\xBC\x81", "!"},
    {"\xEF\xBC\x9F", "?"},
    {"\xEF\xBC\x9B", ";"},
    {"\xEF\xBC\x9A", ":"},
    {"\xE3\x80\x81", ","},
    {"\xE2\x80\x98", "'"},
    {"\xE2\x80\x9C", "\""},
    {"\xE2\x80\x9D", "\""},
    {"\xE2\x80\x99", "'"},
    {"\xE2\x8B\xAF", "\xE2\x80\xA6"},
    {"\xC2\xB7\xC2\xB7\xC2\xB7", "\xE2\x80\xA6"},
    {"\xE3\x83\xBB\xE3\x83\xBB\xE3\x83\xBB", "\xE2\x80\xA6"},
    {"...", "\xE2\x80\xA6"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 20> abbreviationTable = {{
    {"mrs", "misess"},   {"mr", "mister"},    {"dr", "doctor"},     {"st", "saint"},
    {"co", "company"},   {"jr", "junior"},    {"maj", "major"},     {"gen", "general"},
    {"drs", "doctors"},  {"rev", "reverend"}, {"lt", "lieutenant"}, {"hon", "honorable"},
    {"sgt", "sergeant"}, {"capt", "captain"}, {"esq", "esquire"},   {"ltd", "limited"},
    {"col", "colonel"},  {"ft", "fort"},      {"etc", "et cetera"}, {"btw", "by the way"},
}};

constexpr std::array<std::string_view, 20> unitWords = {
    "zero",     "one",     "two",     "three",     "four",     "five",    "six",
    "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen",
    "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
constexpr std::array<std::string_view, 10> tensWords = {
    "", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};
constexpr std::array<std::pair<std::uint64_t, std::string_view>, 4> scaleWords = {{
    {1000000000000ULL, "trillion"},
    {1000000000ULL, "billion"},
    {1000000ULL, "million"},
    {1000ULL, "thousand"},
}};
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> irregularOrdinals = {{
    {"one", "first"},
    {"two", "second"},
    {"three", "third"},
    {"five", "fifth"},
    {"eight", "eighth"},
    {"nine", "ninth"},
    {"twelve", "twelfth"},
}};

struct NormalizerPatterns {
  std::vector<std::unique_ptr<Regex>> abbreviations;
  Regex commaGroups{"([0-9][0-9\\,]+[0-9])"};
  Regex pounds{"\xC2\xA3([0-9\\,]*[0-9]+)"};
  Regex dollars{"\\$([0-9\\.\\,]*[0-9]+)"};
  Regex fractions{"([0-9]+)/([0-9]+)"};
  Regex decimals{"([0-9]+\\.[0-9]+)"};
  Regex percentages{"([0-9\\.\\,]*[0-9]+%)"};
  Regex ordinals{"[0-9]+(st|nd|rd|th)"};
  Regex digitRuns{"[0-9]+"};

  NormalizerPatterns() {
    for (const auto& [abbreviation, expansion] : abbreviationTable) {
      (void)expansion;
      abbreviations.push_back(std::make_unique<Regex>("\\b" + std::string(abbreviation) + "\\b",
                                                      RegexOptions::caseInsensitive));
    }
  }
};

const NormalizerPatterns& normalizerPatterns() {
  static const NormalizerPatterns patterns;
  return patterns;
}

std::string_view groupText(std::string_view text, const RegexMatch& match, std::size_t group) {
  const auto range = match.group(group);
  if (!range) return {};
  return text.substr(range->location, range->length);
}

// Every match replaced from the last back, so the byte ranges of earlier matches stay valid.
std::string replaceEachMatch(
    const Regex& pattern, std::string_view text,
    const std::function<std::string(std::string_view, const RegexMatch&)>& replacement) {
  std::string result(text);
  const std::vector<RegexMatch> matches = pattern.matches(text);
  for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
    const auto& range = match->range();
    result.replace(range.location, range.length, replacement(text, *match));
  }
  return result;
}

void replaceAll(std::string& text, std::string_view search, std::string_view replacement) {
  std::size_t at = 0;
  while ((at = text.find(search, at)) != std::string::npos) {
    text.replace(at, search.size(), replacement);
    at += replacement.size();
  }
}

std::optional<std::int64_t> parseInteger(std::string_view digits) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return value;
}

bool allAsciiDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A run of digits too long for any integer is read one digit at a time rather than as a wrong
// number.
std::string digitByDigit(std::string_view digits) {
  std::string words;
  for (const char digit : digits) {
    if (!words.empty()) words += ' ';
    words += unitWords[static_cast<std::size_t>(digit - '0')];
  }
  return words;
}

std::string cardinalWordsOfMagnitude(std::uint64_t n) {
  if (n < 20) return std::string(unitWords[n]);
  if (n < 100) {
    std::string words(tensWords[n / 10]);
    if (n % 10 != 0) words += "-" + std::string(unitWords[n % 10]);
    return words;
  }
  if (n < 1000) {
    std::string words = std::string(unitWords[n / 100]) + " hundred";
    if (n % 100 != 0) words += " " + cardinalWordsOfMagnitude(n % 100);
    return words;
  }
  std::vector<std::string> parts;
  for (const auto& [scale, word] : scaleWords) {
    if (n >= scale) {
      parts.push_back(cardinalWordsOfMagnitude(n / scale) + " " + std::string(word));
      n %= scale;
    }
  }
  if (n > 0) parts.push_back(cardinalWordsOfMagnitude(n));
  std::string words;
  for (const std::string& part : parts) {
    if (!words.empty()) words += ", ";
    words += part;
  }
  return words;
}

// The cardinal reading of a digit run of any length.
std::string cardinalWordsOfDigits(std::string_view digits) {
  const auto value = parseInteger(digits);
  return value ? cardinalWords(*value) : digitByDigit(digits);
}

// Cents written with one digit are tenths of a dollar ("$1.5" is a dollar fifty).
std::string centsText(std::string_view piece) {
  if (piece.size() == 1) return std::string(piece) + "0";
  return std::string(piece);
}

// Digits without their leading zeros ("0" for none left).
std::string_view significantDigits(std::string_view digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view("0") : digits.substr(first);
}

}  // namespace

std::string cardinalWords(std::int64_t n) {
  if (n < 0) return "minus " + cardinalWordsOfMagnitude(0 - static_cast<std::uint64_t>(n));
  return cardinalWordsOfMagnitude(static_cast<std::uint64_t>(n));
}

std::string ordinalWords(std::string_view cardinal) {
  const std::size_t separator = cardinal.find_last_of(" -");
  const std::string_view head =
      separator == std::string_view::npos ? std::string_view() : cardinal.substr(0, separator + 1);
  const std::string_view last =
      separator == std::string_view::npos ? cardinal : cardinal.substr(separator + 1);
  std::string ordinal;
  for (const auto& [word, irregular] : irregularOrdinals) {
    if (last == word) ordinal = irregular;
  }
  if (ordinal.empty()) {
    if (!last.empty() && last.back() == 'y') {
      ordinal = std::string(last.substr(0, last.size() - 1)) + "ieth";
    } else {
      ordinal = std::string(last) + "th";
    }
  }
  return std::string(head) + ordinal;
}

std::string readNumber(std::int64_t n) {
  if (n < 1001 || n > 2999) return " " + cardinalWords(n) + " ";
  if (n == 2000) return " two thousand ";
  if (n <= 2009 && n > 2000) return " two thousand " + cardinalWords(n % 100) + " ";
  const std::int64_t hundreds = n / 100;
  const std::int64_t rest = n % 100;
  if (rest == 0) return " " + cardinalWords(hundreds) + " hundred ";
  if (rest < 10) return " " + cardinalWords(hundreds) + " oh " + cardinalWords(rest) + " ";
  return " " + cardinalWords(hundreds) + " " + cardinalWords(rest) + " ";
}

std::string fractionWords(std::int64_t numerator, std::int64_t denominator) {
  if (numerator == 1 && denominator == 2) return " one half ";
  if (numerator == 1 && denominator == 4) return " one quarter ";
  if (denominator == 2) return " " + cardinalWords(numerator) + " halves ";
  if (denominator == 4) return " " + cardinalWords(numerator) + " quarters ";
  return " " + cardinalWords(numerator) + " " + ordinalWords(cardinalWords(denominator)) + " ";
}

std::string dollarWords(std::string_view amount) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = amount.find('.', start);
    pieces.push_back(
        amount.substr(start, dot == std::string_view::npos ? amount.npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (pieces.size() > 2) return " " + std::string(amount) + " dollars ";
  // The digits stay digits for the last pass, so a piece too long for an integer keeps its
  // value instead of turning into zero.
  const std::string dollars(allAsciiDigits(pieces[0]) ? significantDigits(pieces[0]) : "0");
  const std::string cents(pieces.size() > 1 && allAsciiDigits(pieces[1])
                              ? significantDigits(centsText(pieces[1]))
                              : "0");
  const std::string dollarUnit = dollars == "1" ? "dollar" : "dollars";
  const std::string centUnit = cents == "1" ? "cent" : "cents";
  if (dollars != "0" && cents != "0") {
    return " " + dollars + " " + dollarUnit + ", " + cents + " " + centUnit + " ";
  }
  if (dollars != "0") return " " + dollars + " " + dollarUnit + " ";
  if (cents != "0") return " " + cents + " " + centUnit + " ";
  return " zero dollars ";
}

std::string expandNumbers(std::string_view input) {
  const NormalizerPatterns& patterns = normalizerPatterns();
  std::string text(input);
  text = replaceEachMatch(patterns.commaGroups, text,
                          [](std::string_view source, const RegexMatch& match) {
                            std::string digits(groupText(source, match, 0));
                            std::erase(digits, ',');
                            return digits;
                          });
  text =
      replaceEachMatch(patterns.pounds, text, [](std::string_view source, const RegexMatch& match) {
        return std::string(groupText(source, match, 1)) + " pounds";
      });
  text = replaceEachMatch(patterns.dollars, text,
                          [](std::string_view source, const RegexMatch& match) {
                            return dollarWords(groupText(source, match, 1));
                          });
  text = replaceEachMatch(patterns.fractions, text,
                          [](std::string_view source, const RegexMatch& match) {
                            const std::string_view numerator = groupText(source, match, 1);
                            const std::string_view denominator = groupText(source, match, 2);
                            const auto a = parseInteger(numerator);
                            const auto b = parseInteger(denominator);
                            if (a && b) return fractionWords(*a, *b);
                            return " " + cardinalWordsOfDigits(numerator) + " " +
                                   ordinalWords(cardinalWordsOfDigits(denominator)) + " ";
                          });
  text = replaceEachMatch(patterns.decimals, text,
                          [](std::string_view source, const RegexMatch& match) {
                            std::string decimal(groupText(source, match, 0));
                            replaceAll(decimal, ".", " point ");
                            return decimal;
                          });
  text = replaceEachMatch(patterns.percentages, text,
                          [](std::string_view source, const RegexMatch& match) {
                            std::string percentage(groupText(source, match, 0));
                            replaceAll(percentage, "%", " percent");
                            return percentage;
                          });
  text = replaceEachMatch(
      patterns.ordinals, text, [](std::string_view source, const RegexMatch& match) {
        const std::string_view whole = groupText(source, match, 0);
        const std::string_view digits = whole.substr(0, whole.find_first_not_of("0123456789"));
        return " " + ordinalWords(cardinalWordsOfDigits(digits)) + " ";
      });
  text = replaceEachMatch(patterns.digitRuns, text,
                          [](std::string_view source, const RegexMatch& match) {
                            const std::string_view digits = groupText(source, match, 0);
                            const auto n = parseInteger(digits);
                            if (!n) return " " + digitByDigit(digits) + " ";
                            return readNumber(*n);
                          });
  return text;
}

std::string normalize(std::string_view input) {
  std::string text(input);
  for (const auto& [search, replacement] : punctuationFolds) replaceAll(text, search, replacement);
  const NormalizerPatterns& patterns = normalizerPatterns();
  for (std::size_t index = 0; index < abbreviationTable.size(); ++index) {
    const std::string expansion(abbreviationTable[index].second);
    text =
        replaceEachMatch(*patterns.abbreviations[index], text,
                         [&expansion](std::string_view, const RegexMatch&) { return expansion; });
  }
  return expandNumbers(text);
}

}  // namespace corvane::LuxTtsEnglishNormalizer
