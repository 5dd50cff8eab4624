#include "tools/textnorm/grammars/french_readings.h"

#include <string>
#include <utility>

#include "tools/textnorm/grammars/electronic_addresses.h"
#include "tools/textnorm/grammars/english_numbers.h"  // optionally
#include "tools/textnorm/grammars/fixed_readings.h"
#include "tools/textnorm/grammars/french_numbers.h"
#include "tools/textnorm/grammars/measures.h"
#include "tools/textnorm/grammars/number_patterns.h"
#include "tools/textnorm/grammars/ranges.h"
#include "tools/textnorm/grammars/roman_numerals.h"
#include "tools/textnorm/grammars/romance_classes.h"
#include "tools/textnorm/grammars/tagged.h"
#include "tools/textnorm/grammars/word_lists.h"

namespace textnorm::grammars {
namespace {

// "01 23 45 67 89" is a telephone number before it is five numbers.
constexpr float kFrenchTelephoneWeight = 0.49f;
// "24h/24" has its own reading before it is a time and a fraction.
constexpr float kFrenchFixedReadingWeight = 0.4f;
// Telephone numbers after a country code: two to six groups of one or two digits.
constexpr int kFewestGroups = 2;
constexpr int kMostGroups = 6;
// Roman ordinals count centuries, republics and districts: "XXIe siècle", "Ve République".
constexpr int kLargestOrdinalNumeral = 100;
// France's ten digits, in five pairs.
constexpr int kFrenchPairs = 5;

Rule frenchAsciiDigitOf() { return byteRange('0', '9'); }

TokenClass frenchSpokenClass(const char* name, Rule reading, float weight = kRomanceNumberWeight) {
  return {name, weighted(writeSpokenToken(minimalPairs(std::move(reading))), weight)};
}

// A whole number of a measure or a range below a million, read by `words`: a count of millions
// takes "de" before its noun, as the cardinal class reads it.
Rule frenchPartNumber(const Rule& words) {
  const auto three = concat({frenchAsciiDigitOf(), frenchAsciiDigitOf(), frenchAsciiDigitOf()});
  const auto belowMillion = alternatives(
      {accept("0"), digitsWithoutLeadingZero(6),
       concat({digitsWithoutLeadingZero(3), oneOf({" ", "\u00A0", "\u202F"}), three})});
  return compose(compose(belowMillion, frenchCardinal()), words);
}

Rule frenchDecimalWords() {
  return concat(
      {frenchPartNumber(frenchSpokenWords()), cross(",", " virgule "), frenchDecimalDigits()});
}

Rule frenchUnsignedQuantity(const Rule& whole) {
  return alternatives({frenchPartNumber(whole), frenchDecimalWords()});
}

Rule frenchSign() {
  return optionally(concat({removing(oneOf({"-", "\u2212"})), insert("moins ")}));
}

bool frenchIsFeminineNoun(const std::string& noun) {
  for (const auto& entry : readWordList("fr", "feminine_nouns", 2)) {
    if (entry[0] == noun) return true;
  }
  return false;
}

std::pair<std::vector<MeasureUnit>, std::vector<MeasureUnit>> frenchUnitsOfMeasure() {
  std::pair<std::vector<MeasureUnit>, std::vector<MeasureUnit>> units;
  for (auto& unit : readMeasureUnits("fr")) {
    const auto firstWord = unit.one.substr(0, unit.one.find(' '));
    (frenchIsFeminineNoun(firstWord) ? units.second : units.first).push_back(std::move(unit));
  }
  return units;
}

// The quantities below two, which take the unit's singular: "0", "1", "1,5", "-1".
Rule frenchBelowTwo() {
  return concat({optionally(oneOf({"-", "\u2212"})), oneOf({"0", "1"}),
                 optionally(concat({accept(","), plus(frenchAsciiDigitOf())}))});
}

Rule frenchMeasures() {
  const auto [masculine, feminine] = frenchUnitsOfMeasure();
  const auto identity = frenchSpokenWords();
  return alternatives({
      measures(concat({frenchSign(), frenchUnsignedQuantity(identity)}), frenchBelowTwo(),
               masculine, " "),
      measures(concat({frenchSign(), alternatives({frenchPartNumber(frenchFeminineOf(identity)),
                                                   frenchDecimalWords()})}),
               frenchBelowTwo(), feminine, " "),
  });
}

// "21 personnes" vingt-et-une personnes, "1 fois" une fois.
Rule frenchFeminineCounts() {
  std::vector<Rule> one;
  std::vector<Rule> several;
  for (const auto& entry : readWordList("fr", "feminine_nouns", 2)) {
    one.push_back(accept(entry[0]));
    several.push_back(accept(entry[1]));
  }
  const auto space = accept(" ");
  return alternatives({
      concat({cross("1", "une"), space, alternatives(std::move(one))}),
      concat({compose(textsExcept(plus(alternatives(
                                      {frenchAsciiDigitOf(), oneOf({" ", "\u00A0", "\u202F"})})),
                                  accept("1")),
                      frenchPartNumber(frenchFeminineOf(frenchSpokenWords()))),
              space, alternatives(std::move(several))}),
  });
}

// "3-5" trois à cinq, "2,5-3,5", "1914-1918", "9h-17h" neuf heures à dix-sept heures, "10-20 %"
// dix à vingt pour cent, "5-10 km" cinq à dix kilomètres, "5-10 €" cinq à dix euros: never a
// subtraction.
Rule frenchRanges(const Rule& spokenTime) {
  const auto between = " " + readRangeWord("fr") + " ";
  // Ends of up to four digits: "3-5", "1914-1918".
  const auto whole =
      compose(alternatives({accept("0"), digitsWithoutLeadingZero(4)}), frenchCardinal());
  const auto number =
      concat({whole, optionally(concat({cross(",", " virgule "), frenchDecimalDigits()}))});
  const auto percent = [] {
    return concat(
        {optionally(removing(oneOf({" ", "\u00A0", "\u202F"}))), cross("%", " pour cent")});
  };
  const auto [masculine, feminine] = frenchUnitsOfMeasure();
  const auto feminineNumber =
      alternatives({frenchPartNumber(frenchFeminineOf(frenchSpokenWords())), frenchDecimalWords()});
  std::vector<Rule> ranges = {
      rangeOf(number, number, between),
      concat({rangeOf(number, number, between), percent()}),
      rangeOf(concat({number, percent()}), concat({number, percent()}), between),
      rangeOf(spokenTime, spokenTime, between),
      measures(rangeOf(number, number, between), Rule(), masculine, " "),
      measures(rangeOf(feminineNumber, feminineNumber, between), Rule(), feminine, " "),
  };
  // "5-10 €" cinq à dix euros, "1-2 £" une à deux livres: written after the amounts, a currency
  // is a unit like the others. A sign written before them ("€5-10") is read first and its name
  // said last, of whole amounts: a copy of the range for each currency.
  const auto feminineWhole = compose(alternatives({accept("0"), digitsWithoutLeadingZero(4)}),
                                     frenchFeminineOf(frenchCardinal()));
  for (const auto& currency : romanceCurrencies("fr")) {
    const auto end = currency.feminine ? feminineNumber : number;
    ranges.push_back(
        concat({rangeOf(end, end, between), optionally(removing(oneOf({" ", "\u00A0", "\u202F"}))),
                cross(currency.sign, " " + currency.units)}));
    if (currency.isCode()) continue;
    const auto wholeEnd = currency.feminine ? feminineWhole : whole;
    ranges.push_back(concat({removing(accept(currency.sign)), rangeOf(wholeEnd, wholeEnd, between),
                             insert(" " + currency.units)}));
  }
  return alternatives(std::move(ranges));
}

// Two digits as France says them in a telephone number: "01" zéro un, "23" vingt-trois.
Rule frenchPairSaid(const std::string& zero) {
  return alternatives(
      {concat({cross("0", zero + " "), compose(frenchAsciiDigitOf(), frenchCardinal())}),
       compose(concat({byteRange('1', '9'), frenchAsciiDigitOf()}), frenchCardinal())});
}

// "01 23 45 67 89", "01.23.45.67.89", "0123456789"; "+33 6 12 34 56 78", "+33 (0)1 23 45 67 89",
// "+32 2 12 34 56".
Rule frenchTelephoneNumbers() {
  const auto list = WordList::read("fr", "telephone");
  const auto zero = list.at("0");
  const auto pause = list.at("pause") + " ";
  // One copy of the pairs whatever marks part them: a copy for each mark would make the
  // telephone numbers several times their size, and a number written with mixed marks ("01 23.45
  // 67 89") is still a telephone number.
  std::vector<Rule> parts = {
      concat({cross("0", zero + " "), compose(frenchAsciiDigitOf(), frenchCardinal())})};
  for (int pair = 1; pair < kFrenchPairs; ++pair) {
    parts.push_back(optionally(removing(oneOf({" ", ".", "-"}))));
    parts.push_back(insert(pause));
    parts.push_back(frenchPairSaid(zero));
  }
  const auto national = concat(std::move(parts));
  // A group of one digit or a pair.
  const auto group =
      alternatives({compose(frenchAsciiDigitOf(), frenchCardinal()), frenchPairSaid(zero)});
  const auto parting = [&] { return concat({removing(oneOf({" ", "-", "."})), insert(pause)}); };
  std::vector<Rule> groups;
  auto followed = concat({parting(), optionally(removing(accept("(0)"))), group});
  for (int count = 2; count <= kMostGroups; ++count) {
    followed = concat({followed, parting(), group});
    if (count >= kFewestGroups) groups.push_back(followed);
  }
  const auto countryCode = compose(concat({byteRange('1', '9'), optionally(frenchAsciiDigitOf()),
                                           optionally(frenchAsciiDigitOf())}),
                                   frenchCardinal());
  return alternatives({national, concat({cross("+", list.at("plus") + " "), countryCode,
                                         alternatives(std::move(groups))})});
}

Rule frenchCapitalizedWord() {
  const auto lower =
      alternatives({byteRange('a', 'z'),
                    oneOf({"é", "è", "ê", "ë", "à", "â", "î", "ï", "ô", "ö", "û", "ù", "ü", "ç"})});
  const auto word = concat({alternatives({byteRange('A', 'Z'), oneOf({"É", "È"})}), plus(lower)});
  return concat({word, star(concat({accept("-"), word}))});
}

// "Louis XIV" Louis quatorze, "François Ier" François premier, "chapitre IV" chapitre quatre;
// "XXIe siècle" vingt-et-unième siècle, "la Ire République" la première République.
Rule frenchRomanNumerals() {
  std::vector<Rule> titles;
  std::vector<Rule> notNames;
  for (const auto& entry : readWordList("fr", "roman_numerals", 2)) {
    if (entry[0] == "title") {
      const auto lower = entry[1];
      // Titles start with an ASCII letter or "é" ("épisode" Épisode).
      auto capital =
          lower.rfind("é", 0) == 0
              ? "É" + lower.substr(std::string("é").size())
              : std::string(1, static_cast<char>(lower[0] - 'a' + 'A')) + lower.substr(1);
      titles.push_back(oneOf({lower, capital}));
    } else if (entry[0] == "no name") {
      notNames.push_back(accept(entry[1]));
    }
  }
  const auto titleWords = alternatives(std::move(titles));
  const auto names = textsExcept(frenchCapitalizedWord(),
                                 alternatives({alternatives(std::move(notNames)), titleWords}));
  const auto cardinal = frenchCardinal();
  const auto afterWords = romanNumeralsAfterWords({names, cardinal, titleWords, cardinal});
  // An ordinal numeral has two letters or more, or is V or X: "Le", "De" and "Ce" are words.
  const auto numeral = compose(textsExcept(plus(oneOf({"I", "V", "X", "L", "C", "D", "M"})),
                                           oneOf({"I", "L", "C", "D", "M"})),
                               romanNumeralDigits(kLargestOrdinalNumeral));
  const auto ordinal = concat({compose(numeral, compose(cardinal, frenchOrdinalOfWords())),
                               removing(oneOf({"e", "è", "ème"}))});
  return alternatives({
      afterWords,
      ordinal,
      cross("Ier", "premier"),
      cross("Ire", "première"),
      cross("Ière", "première"),
  });
}

}  // namespace

std::vector<TokenClass> frenchSpokenClasses(const Rule& spokenTime) {
  const auto electronic = readElectronicWords("fr");
  std::vector<TokenClass> classes;
  classes.push_back(frenchSpokenClass("range", frenchRanges(spokenTime)));
  classes.push_back(
      frenchSpokenClass("telephone", frenchTelephoneNumbers(), kFrenchTelephoneWeight));
  classes.push_back(frenchSpokenClass("measure", frenchMeasures()));
  classes.push_back(frenchSpokenClass("count", frenchFeminineCounts()));
  classes.push_back(frenchSpokenClass("roman", frenchRomanNumerals()));
  classes.push_back(frenchSpokenClass("email", emailAddresses(electronic)));
  classes.push_back(frenchSpokenClass("web", webAddresses(electronic)));
  classes.push_back(frenchSpokenClass("fixed", fixedReadings("fr"), kFrenchFixedReadingWeight));
  return classes;
}

}  // namespace textnorm::grammars
