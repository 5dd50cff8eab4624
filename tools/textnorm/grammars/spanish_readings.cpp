#include "tools/textnorm/grammars/spanish_readings.h"

#include <string>
#include <utility>

#include "tools/textnorm/grammars/electronic_addresses.h"
#include "tools/textnorm/grammars/english_numbers.h"  // optionally
#include "tools/textnorm/grammars/fixed_readings.h"
#include "tools/textnorm/grammars/measures.h"
#include "tools/textnorm/grammars/number_patterns.h"
#include "tools/textnorm/grammars/ranges.h"
#include "tools/textnorm/grammars/roman_numerals.h"
#include "tools/textnorm/grammars/romance_classes.h"
#include "tools/textnorm/grammars/spanish_numbers.h"
#include "tools/textnorm/grammars/tagged.h"
#include "tools/textnorm/grammars/telephone_numbers.h"
#include "tools/textnorm/grammars/word_lists.h"

namespace textnorm::grammars {
namespace {

// "912 345 678" is a telephone number before it is three numbers.
constexpr float kSpanishTelephoneWeight = 0.49f;
// "los 80s" is a decade, not eighty and a letter; "24/7" has its own reading before it is a
// fraction.
constexpr float kSpanishDecadeWeight = 0.4f;
constexpr float kSpanishFixedReadingWeight = 0.4f;
// A number within a measure or a range has at most this many digits: a smaller rule than that of
// a number standing alone.
constexpr int kLongestPartNumber = 9;

Rule spanishAsciiDigitOf() { return byteRange('0', '9'); }

TokenClass spanishSpokenClass(const char* name, Rule reading, float weight = kRomanceNumberWeight) {
  return {name, weighted(writeSpokenToken(minimalPairs(std::move(reading))), weight)};
}

// A whole number of a measure or a range, plain or grouped by dots ("1.500"), read by `words`.
Rule spanishPartNumber(const Rule& words) {
  return compose(alternatives({accept("0"), plainOrGrouped(".", kLongestPartNumber)}), words);
}

// "2,5" dos coma cinco: the whole part keeps its counting form before "coma".
Rule spanishDecimalWords() {
  return concat({spanishPartNumber(spanishCardinal()), cross(",", " coma "), spanishDigits()});
}

// A quantity without a sign, its whole numbers by `whole`.
Rule spanishUnsignedQuantity(const Rule& whole) {
  return alternatives({spanishPartNumber(whole), spanishDecimalWords()});
}

Rule spanishSignedQuantity(const Rule& whole) {
  const auto sign = optionally(concat({removing(oneOf({"-", "\u2212"})), insert("menos ")}));
  return concat({sign, spanishUnsignedQuantity(whole)});
}

bool spanishIsFeminineNoun(const std::string& noun) {
  for (const auto& entry : readWordList("es", "feminine_nouns", 2)) {
    if (entry[0] == noun) return true;
  }
  return false;
}

// The units of measure, those counted in the feminine apart.
std::pair<std::vector<MeasureUnit>, std::vector<MeasureUnit>> spanishUnitsOfMeasure() {
  std::pair<std::vector<MeasureUnit>, std::vector<MeasureUnit>> units;
  for (auto& unit : readMeasureUnits("es")) {
    const auto firstWord = unit.one.substr(0, unit.one.find(' '));
    (spanishIsFeminineNoun(firstWord) ? units.second : units.first).push_back(std::move(unit));
  }
  return units;
}

// "21 km" veintiún kilómetros, "1 km" un kilómetro, "1 h" una hora, "2,5 kg" dos coma cinco
// kilogramos, "-5 °C" menos cinco grados Celsius.
Rule spanishMeasures() {
  const auto [masculine, feminine] = spanishUnitsOfMeasure();
  const auto one = oneOf({"1", "-1", "\u22121"});
  return alternatives({
      measures(spanishSignedQuantity(spanishCardinal(true)), one, masculine, " "),
      measures(spanishSignedQuantity(spanishFeminineCardinal()), one, feminine, " "),
  });
}

// "10:00" diez, "10:30" diez y treinta: a clock time at a range's end, "en punto" unsaid.
Rule spanishRangeTime() {
  return concat(
      {spanishHourWords(), removing(accept(":")),
       alternatives({removing(accept("00")), concat({insert(" y "), spanishMinuteWords()})})});
}

// "3-5" tres a cinco, "1914-1918", "10:00-11:30" diez a once y treinta, "10-20 %" diez a veinte
// por ciento, "5-10 km" cinco a diez kilómetros, "5-10 €" and "$5-10" cinco a diez euros, dólares.
Rule spanishRanges() {
  const auto between = " " + readRangeWord("es") + " ";
  const auto number = spanishUnsignedQuantity(spanishCardinal());
  const auto percent = [] {
    return concat({optionally(removing(oneOf({" ", "\u00A0"}))), cross("%", " por ciento")});
  };
  const auto [masculine, feminine] = spanishUnitsOfMeasure();
  const auto beforeNoun = spanishUnsignedQuantity(spanishCardinal(true));
  const auto feminineNumber = spanishUnsignedQuantity(spanishFeminineCardinal());
  std::vector<Rule> ranges = {
      rangeOf(number, number, between),
      concat({rangeOf(number, number, between), percent()}),
      rangeOf(concat({number, percent()}), concat({number, percent()}), between),
      rangeOf(spanishRangeTime(), spanishRangeTime(), between),
      measures(rangeOf(number, beforeNoun, between), Rule(), masculine, " "),
      measures(rangeOf(feminineNumber, feminineNumber, between), Rule(), feminine, " "),
  };
  for (const auto& currency : romanceCurrencies("es")) {
    const auto units = insert(" " + currency.units);
    const auto amounts = currency.feminine ? rangeOf(feminineNumber, feminineNumber, between)
                                           : rangeOf(number, beforeNoun, between);
    ranges.push_back(concat(
        {amounts, optionally(removing(accept(" "))), removing(accept(currency.sign)), units}));
    ranges.push_back(concat({removing(accept(currency.sign)), amounts, units}));
  }
  return alternatives(std::move(ranges));
}

// "912 345 678", "+34 612 34 56 78". "100-200", both ends round, is a range.
Rule spanishTelephoneNumbers() {
  const auto words = readTelephoneWords("es");
  return alternatives(
      {telephoneNumbers(readTelephoneShapes("es"), words), internationalTelephoneNumbers(words)});
}

// "los 80s", "los 80's", "los 1980s": the decade's number.
Rule spanishDecades() {
  const auto decade = alternatives(
      {concat({byteRange('1', '9'), accept("0")}),
       concat({byteRange('1', '2'), spanishAsciiDigitOf(), spanishAsciiDigitOf(), accept("0")})});
  return concat({compose(decade, spanishCardinal()), removing(oneOf({"s", "'s", "\u2019s"}))});
}

Rule spanishCapitalizedWord() {
  const auto lower =
      alternatives({byteRange('a', 'z'), oneOf({"á", "é", "í", "ó", "ú", "ñ", "ü"})});
  return concat({byteRange('A', 'Z'), plus(lower)});
}

// "Felipe II" Felipe segundo, "Alfonso XIII" Alfonso trece, "Isabel II" Isabel segunda: the
// ordinal up to ten, then the cardinal; "siglo XXI" siglo veintiuno, "capítulo IV" capítulo
// cuatro.
Rule spanishRomanNumerals() {
  std::vector<Rule> titles;
  std::vector<Rule> notNames;
  std::vector<Rule> queens;
  for (const auto& entry : readWordList("es", "roman_numerals", 2)) {
    if (entry[0] == "title") {
      auto capital = entry[1];
      capital[0] = static_cast<char>(capital[0] - 'a' + 'A');
      titles.push_back(oneOf({entry[1], capital}));
    } else if (entry[0] == "no name") {
      notNames.push_back(accept(entry[1]));
    } else if (entry[0] == "queen") {
      queens.push_back(accept(entry[1]));
    }
  }
  const auto titleWords = alternatives(std::move(titles));
  const auto queenNames = alternatives(std::move(queens));
  const auto kings =
      textsExcept(spanishCapitalizedWord(),
                  alternatives({alternatives(std::move(notNames)), titleWords, queenNames}));
  const auto upToTen = alternatives({byteRange('1', '9'), accept("10")});
  const auto fromEleven =
      textsExcept(concat({byteRange('1', '9'), plus(spanishAsciiDigitOf())}), accept("10"));
  const auto feminine = compose(
      spanishOrdinal(),
      star(alternatives({charactersExcept(utf8Character(), accept("o")), cross("o", "a")})));
  const auto afterName = [&](const Rule& ordinal) {
    return alternatives({compose(upToTen, ordinal), compose(fromEleven, spanishCardinal())});
  };
  return alternatives({
      romanNumeralsAfterWords({kings, afterName(spanishOrdinal()), titleWords, spanishCardinal()}),
      romanNumeralsAfterWords({queenNames, afterName(feminine), titleWords, spanishCardinal()}),
  });
}

// "1º piso" primer piso, "3.º piso" tercer piso, "21º piso" vigésimo primer piso: before a
// masculine noun an ordinal ending in primero or tercero is shortened (apocopes.tsv), as the
// count "uno" is before it ("1 año" un año). The feminine ("1ª planta" primera planta) and the
// other ordinals keep their form.
Rule spanishShortenedOrdinals() {
  std::vector<Rule> shortened;
  for (const auto& [word, shortForm] : readWordMap("es", "apocopes")) {
    shortened.push_back(concat({star(utf8Character()), cross(word, shortForm)}));
  }
  std::vector<Rule> nouns;
  for (const auto& entry : readWordList("es", "masculine_nouns", 2)) {
    nouns.push_back(accept(entry[0]));
  }
  return concat({compose(spanishOrdinal(), alternatives(std::move(shortened))),
                 optionally(removing(accept("."))), removing(accept("º")), accept(" "),
                 alternatives(std::move(nouns))});
}

}  // namespace

Rule spanishHourWords() {
  return alternatives({cross("1", "una"), cross("01", "una"), cross("21", "veintiuna"),
                       compose(textsExcept(plus(spanishAsciiDigitOf()), oneOf({"1", "01", "21"})),
                               spanishNumberIn(0, 23))});
}

Rule spanishMinuteWords() {
  return compose(textsExcept(concat({byteRange('0', '5'), spanishAsciiDigitOf()}), accept("00")),
                 concat({optionally(removing(accept("0"))), spanishCardinal()}));
}

std::vector<TokenClass> spanishSpokenClasses() {
  const auto electronic = readElectronicWords("es");
  std::vector<TokenClass> classes;
  classes.push_back(spanishSpokenClass("range", spanishRanges()));
  classes.push_back(
      spanishSpokenClass("telephone", spanishTelephoneNumbers(), kSpanishTelephoneWeight));
  classes.push_back(spanishSpokenClass("measure", spanishMeasures()));
  classes.push_back(spanishSpokenClass("decade", spanishDecades(), kSpanishDecadeWeight));
  classes.push_back(spanishSpokenClass("roman", spanishRomanNumerals()));
  classes.push_back(spanishSpokenClass("ordinal", spanishShortenedOrdinals()));
  classes.push_back(spanishSpokenClass("email", emailAddresses(electronic)));
  classes.push_back(spanishSpokenClass("web", webAddresses(electronic)));
  classes.push_back(spanishSpokenClass("fixed", fixedReadings("es"), kSpanishFixedReadingWeight));
  return classes;
}

}  // namespace textnorm::grammars
