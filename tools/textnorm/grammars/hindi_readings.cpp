#include "tools/textnorm/grammars/hindi_readings.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/textnorm/grammars/checks.h"
#include "tools/textnorm/grammars/electronic_addresses.h"
#include "tools/textnorm/grammars/english_numbers.h"  // optionally
#include "tools/textnorm/grammars/fixed_readings.h"
#include "tools/textnorm/grammars/measures.h"
#include "tools/textnorm/grammars/number_patterns.h"
#include "tools/textnorm/grammars/ranges.h"
#include "tools/textnorm/grammars/roman_numerals.h"
#include "tools/textnorm/grammars/telephone_numbers.h"

namespace textnorm::grammars {
namespace {

Rule hindiAsciiDigit() { return byteRange('0', '9'); }

// The currencies' signs, those said alike together: "₹", "Rs.", "रु." and "INR" are रुपये.
std::vector<std::pair<Rule, std::string>> hindiSignsByUnits(const HindiNumberWords& words) {
  std::vector<std::pair<Rule, std::string>> grouped;
  std::vector<std::string> said;
  for (const auto& [sign, units] : words.currencies) {
    if (std::find(said.begin(), said.end(), units) != said.end()) continue;
    said.push_back(units);
    std::vector<Rule> signs;
    for (const auto& [other, otherUnits] : words.currencies) {
      if (otherUnits == units) signs.push_back(accept(other));
    }
    grouped.emplace_back(alternatives(std::move(signs)), units);
  }
  return grouped;
}

Rule hindiYearDigits() {
  return concat({accept("1"), byteRange('1', '9'), hindiAsciiDigit(), hindiAsciiDigit()});
}

// "98765 43210", "011-23456789", "+91 98765 43210".
Rule hindiTelephoneNumbers() {
  const auto words = readTelephoneWords("hi");
  return alternatives(
      {telephoneNumbers(readTelephoneShapes("hi"), words), internationalTelephoneNumbers(words)});
}

// "3-5" तीन से पाँच, "1990-2000", "10:00-11:00" दस बजे से ग्यारह बजे, "10-20%" दस से बीस प्रतिशत,
// "5-10 km" पाँच से दस किलोमीटर, "₹5-10" पाँच से दस रुपये.
Rule hindiRanges(const HindiNumberWords& words) {
  const auto between = " " + readRangeWord("hi") + " ";
  const auto whole =
      compose(alternatives({accept("0"), digitsWithoutLeadingZero(4)}), words.cardinal);
  const auto number =
      alternatives({whole, compose(concat({alternatives({accept("0"), digitsWithoutLeadingZero(4)}),
                                           accept("."), plus(hindiAsciiDigit())}),
                                   words.quantity)});
  const auto year = alternatives(
      {hindiYearInHundreds(words),
       compose(concat({accept("2"), hindiAsciiDigit(), hindiAsciiDigit(), hindiAsciiDigit()}),
               words.cardinal)});
  const auto percent = [&] {
    return concat(
        {optionally(removing(accept(" "))), cross("%", " " + words.numbers.at("percent"))});
  };
  std::vector<Rule> ranges = {
      rangeOf(number, number, between),
      weighted(rangeOf(year, year, between), -0.01f),
      rangeOf(words.spokenTime, words.spokenTime, between),
      concat({rangeOf(number, number, between), percent()}),
      rangeOf(concat({number, percent()}), concat({number, percent()}), between),
      measures(rangeOf(number, number, between), Rule(), readMeasureUnits("hi"), " "),
  };
  for (const auto& [signs, units] : hindiSignsByUnits(words)) {
    ranges.push_back(concat({removing(signs), optionally(removing(accept(" "))),
                             rangeOf(number, number, between), insert(" " + units)}));
  }
  return alternatives(std::move(ranges));
}

// "सन 1947" सन उन्नीस सौ सैंतालीस, "1990 में" उन्नीस सौ नब्बे में.
Rule hindiYearsBesideWords(const HindiNumberWords& words) {
  std::vector<Rule> before;
  std::vector<Rule> after;
  for (const auto& entry : readWordList("hi", "year_words", 2)) {
    (entry[0] == "before" ? before : after).push_back(accept(entry[1]));
  }
  const auto year = hindiYearInHundreds(words);
  return alternatives({concat({alternatives(std::move(before)), accept(" "), year}),
                       concat({year, accept(" "), alternatives(std::move(after))})});
}

// "₹5 करोड़" पाँच करोड़ रुपये, "₹2.5 लाख" दो दशमलव पाँच लाख रुपये, "$5 मिलियन" पाँच मिलियन डॉलर.
Rule hindiScaledAmounts(const HindiNumberWords& words) {
  std::vector<std::string_view> scales;
  const auto entries = readWordList("hi", "money_scales", 1);
  for (const auto& entry : entries) scales.push_back(entry[0]);
  const auto amount = compose(concat({digitsWithoutLeadingZero(3),
                                      optionally(concat({accept("."), plus(hindiAsciiDigit())}))}),
                              words.quantity);
  std::vector<Rule> money;
  for (const auto& [signs, units] : hindiSignsByUnits(words)) {
    money.push_back(concat({removing(signs), optionally(removing(accept(" "))), amount, accept(" "),
                            oneOf(scales), insert(" " + units)}));
  }
  return alternatives(std::move(money));
}

// A measure's quantity: below zero "माइनस", as weather reports say it ("-2 °C" माइनस दो डिग्री
// सेल्सियस), not the mathematical ऋण.
Rule hindiMeasuredQuantity(const HindiNumberWords& words) {
  return concat(
      {optionally(cross("-", "माइनस ")),
       compose(plus(alternatives({hindiAsciiDigit(), oneOf({",", "."})})), words.quantity)});
}

// A letter of a Devanagari word: no digit, danda nor double danda.
Rule devanagariLetter() {
  return concat({accept("\xE0"), alternatives({concat({accept("\xA4"), byteRange(0x80, 0xBF)}),
                                               concat({accept("\xA5"), byteRange(0x80, 0xA3)}),
                                               concat({accept("\xA5"), byteRange(0xB0, 0xBF)})})});
}

// "लुई XIV" लुई चौदहवाँ, "अध्याय IV" अध्याय चार, "विश्व युद्ध II" द्वितीय विश्व युद्ध. As in the
// other languages, a numeral after any word has two letters or more: a lone I, V or X is the
// pronoun or a letter of English amid Hindi ("कहा कि I am", "मॉडल X"). It is a numeral after a
// title word or before a phrase, and after a ruler's name ("जॉर्ज V" जॉर्ज पंचम).
Rule hindiRomanNumerals(const HindiNumberWords& words) {
  constexpr int kLargest = 39;
  std::vector<std::string_view> titles;
  std::vector<std::string_view> rulers;
  std::vector<std::string> phrases;
  std::vector<Rule> ordinals;
  std::string ending;
  const auto entries = readWordList("hi", "roman_numerals", 2);
  for (const auto& entry : entries) {
    if (entry[0] == "title") titles.push_back(entry[1]);
    if (entry[0] == "ruler") rulers.push_back(entry[1]);
    if (entry[0] == "before") phrases.push_back(entry[1]);
    if (entry[0] == "ordinal ending") ending = entry[1];
  }
  std::set<std::string> listed;
  for (const auto& entry : entries) {
    if (entry[0] != "ordinal") continue;
    if (entry.size() < 3) throw GrammarRefused("hi/roman_numerals: an ordinal without its words");
    ordinals.push_back(cross(entry[1], entry[2]));
    listed.insert(entry[1]);
  }
  for (int value = 1; value <= kLargest; ++value) {
    const auto digits = std::to_string(value);
    if (listed.count(digits) == 0) {
      ordinals.push_back(cross(digits, wordsOf(words.cardinal, digits) + ending));
    }
  }
  const auto ordinalOfDigits = alternatives(std::move(ordinals));
  const auto ordinal = compose(romanNumeralDigits(kLargest), ordinalOfDigits);
  const auto loneLetter = oneOf({"I", "V", "X"});
  const auto severalLetters =
      compose(compose(textsExcept(plus(loneLetter), loneLetter), romanNumeralDigits(kLargest)),
              ordinalOfDigits);
  const auto titleWords = oneOf(titles);
  const auto rulerNames = oneOf(rulers);
  std::vector<Rule> readings = {
      concat({textsExcept(plus(devanagariLetter()), alternatives({titleWords, rulerNames})),
              accept(" "), severalLetters}),
      concat({rulerNames, accept(" "), ordinal}),
      concat({titleWords, accept(" "), compose(romanNumeralDigits(kLargest), words.cardinal)}),
  };
  for (const auto& phrase : phrases) {
    readings.push_back(concat({removing(accept(phrase + " ")), ordinal, insert(" " + phrase)}));
  }
  return alternatives(std::move(readings));
}

}  // namespace

Rule hindiYearInHundreds(const HindiNumberWords& words) {
  const auto hundreds = concat({compose(concat({accept("1"), byteRange('1', '9')}), words.cardinal),
                                insert(" " + words.numbers.at("100"))});
  const auto rest = alternatives(
      {removing(accept("00")),
       concat(
           {insert(" "), compose(alternatives({concat({removing(accept("0")), byteRange('1', '9')}),
                                               concat({byteRange('1', '9'), hindiAsciiDigit()})}),
                                 words.cardinal)})});
  return compose(hindiYearDigits(), concat({hundreds, rest}));
}

std::vector<std::pair<std::string, Rule>> hindiDigitReadings(const HindiNumberWords& words) {
  return {
      {"range", hindiRanges(words)},
      {"telephone", hindiTelephoneNumbers()},
      {"year", hindiYearsBesideWords(words)},
      {"scaled_money", hindiScaledAmounts(words)},
      {"measure", measures(hindiMeasuredQuantity(words), Rule(), readMeasureUnits("hi"), " ")},
      {"fixed", fixedReadings("hi")},
  };
}

std::vector<std::pair<std::string, Rule>> hindiWordReadings(const HindiNumberWords& words) {
  const auto electronic = readElectronicWords("hi");
  return {{"email", emailAddresses(electronic)},
          {"web", webAddresses(electronic)},
          {"roman", hindiRomanNumerals(words)}};
}

}  // namespace textnorm::grammars
