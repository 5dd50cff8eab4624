#include "tools/textnorm/grammars/roman_numerals.h"

#include <array>
#include <string>
#include <string_view>

#include "tools/textnorm/grammars/checks.h"

namespace textnorm::grammars {
namespace {

constexpr int kLargestRomanNumeral = 3999;
// The largest value written with I, V and X alone: XXXIX.
constexpr int kLargestNameNumeral = 39;

std::string romanOf(int value) {
  static constexpr std::array<std::pair<int, std::string_view>, 13> kSymbols = {{{1000, "M"},
                                                                                 {900, "CM"},
                                                                                 {500, "D"},
                                                                                 {400, "CD"},
                                                                                 {100, "C"},
                                                                                 {90, "XC"},
                                                                                 {50, "L"},
                                                                                 {40, "XL"},
                                                                                 {10, "X"},
                                                                                 {9, "IX"},
                                                                                 {5, "V"},
                                                                                 {4, "IV"},
                                                                                 {1, "I"}}};
  std::string roman;
  for (const auto& [amount, symbol] : kSymbols) {
    for (; value >= amount; value -= amount) roman += symbol;
  }
  return roman;
}

// The numerals of `first` to `last` that `keep` accepts, to their values.
template <typename Keep>
Rule numeralsFrom(int first, int last, Keep keep) {
  std::vector<Rule> numerals;
  for (int value = first; value <= last; ++value) {
    const auto roman = romanOf(value);
    if (keep(roman)) numerals.push_back(cross(roman, std::to_string(value)));
  }
  return minimalPairs(alternatives(std::move(numerals)));
}

// The largest numeral read after an ordinal prefix: "第C章" is rare enough.
constexpr int kLargestCharacterNumeral = 100;

// The numeral characters, capital (U+2160 on) and small (U+2170 on), to the capitals they stand
// for: "Ⅻ" XII.
Rule numeralCharactersToCapitals() {
  static constexpr std::array<std::string_view, 16> kCapitals = {
      "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII", "L", "C", "D", "M"};
  std::vector<Rule> characters;
  for (std::size_t i = 0; i < kCapitals.size(); ++i) {
    for (const unsigned char first : {0xA0, 0xB0}) {
      const char character[] = {'\xE2', '\x85', static_cast<char>(first + i)};
      characters.push_back(cross(std::string_view(character, 3), kCapitals[i]));
    }
  }
  return alternatives(std::move(characters));
}

Rule numeralCharacters(int largest) {
  return compose(plus(numeralCharactersToCapitals()), romanNumeralDigits(largest));
}

}  // namespace

Rule romanNumeralDigits(int largest) {
  if (largest < 1 || largest > kLargestRomanNumeral) {
    throw GrammarRefused("no Roman numeral reaches " + std::to_string(largest));
  }
  return numeralsFrom(1, largest, [](const std::string&) { return true; });
}

Rule romanNumeralsAfterWords(const RomanNumeralReadings& readings) {
  const auto afterName = numeralsFrom(2, kLargestNameNumeral,
                                      [](const std::string& roman) { return roman.size() >= 2; });
  const auto afterTitle = numeralsFrom(1, kLargestRomanNumeral, [](const std::string& roman) {
    return roman.size() >= 2 || roman == "I" || roman == "V" || roman == "X";
  });
  return alternatives({
      concat({readings.names, accept(" "), compose(afterName, readings.afterName)}),
      concat({readings.titles, accept(" "), compose(afterTitle, readings.afterTitle)}),
  });
}

Rule romanNumeralAfterNameWithoutSpaces(int largest) {
  if (largest > kLargestNameNumeral) {
    throw GrammarRefused("no Roman numeral after a name reaches " + std::to_string(largest));
  }
  return alternatives(
      {numeralsFrom(2, largest, [](const std::string& roman) { return roman.size() >= 2; }),
       numeralCharacters(largest)});
}

Rule romanNumeralsAmidCharacters(const CharacterRomanReadings& readings) {
  const auto characters = numeralCharacters(kLargestCharacterNumeral);
  const auto anyNumeral = alternatives({romanNumeralDigits(kLargestCharacterNumeral), characters});
  const auto beforeCounter = alternatives(
      {numeralsFrom(1, kLargestNameNumeral,
                    [](const std::string& roman) { return roman.size() >= 2 || roman == "I"; }),
       characters});
  std::vector<std::string_view> counters(readings.counters.begin(), readings.counters.end());
  return alternatives({
      concat({accept(readings.ordinalPrefix), compose(anyNumeral, readings.cardinal)}),
      concat({compose(beforeCounter, readings.cardinal), oneOf(counters)}),
      compose(characters, readings.cardinal),
  });
}

}  // namespace textnorm::grammars
