#include "tools/textnorm/grammars/english.h"

#include <string>
#include <vector>

#include "tools/textnorm/grammars/electronic_addresses.h"
#include "tools/textnorm/grammars/english_addresses.h"
#include "tools/textnorm/grammars/english_arithmetic.h"
#include "tools/textnorm/grammars/english_date.h"
#include "tools/textnorm/grammars/english_lengths.h"
#include "tools/textnorm/grammars/english_model_numbers.h"
#include "tools/textnorm/grammars/english_money.h"
#include "tools/textnorm/grammars/english_number_signs.h"
#include "tools/textnorm/grammars/english_numbers.h"
#include "tools/textnorm/grammars/english_time.h"
#include "tools/textnorm/grammars/english_years.h"
#include "tools/textnorm/grammars/fixed_readings.h"
#include "tools/textnorm/grammars/frame.h"
#include "tools/textnorm/grammars/measures.h"
#include "tools/textnorm/grammars/number_patterns.h"
#include "tools/textnorm/grammars/ranges.h"
#include "tools/textnorm/grammars/roman_numerals.h"
#include "tools/textnorm/grammars/tagged.h"
#include "tools/textnorm/grammars/telephone_numbers.h"
#include "tools/textnorm/grammars/word_lists.h"

namespace textnorm::grammars {
namespace {

// Below a name token's weight, so a number read whole beats the same text cut into pieces.
constexpr float kEnglishNumberWeight = 0.5f;
// The longest whole number of a measure before its noun: "a 9999 m wall".
constexpr int kLongestDescribingMeasure = 4;
// Above any one number token's, below two: a digit run any class reads whole is read by it.
constexpr float kEnglishDigitRunWeight = 0.9f;
// "555-1234" is a telephone number before it is a range.
constexpr float kEnglishTelephoneWeight = 0.49f;
// "the 1990s" is the decade after "the", not the year 1990 after "the" and a letter.
constexpr float kEnglishDecadeWeight = 0.4f;
// "24/7" has its own reading before it is a fraction.
constexpr float kEnglishFixedReadingWeight = 0.4f;
// A number within a measure, a range or a fraction has at most this many digits: a smaller rule
// than that of a number standing alone (eighteen digits).
constexpr int kLongestPartNumber = 9;
// The ends of a range of money are whole amounts up to this many digits.
constexpr int kLongestRangeAmount = 6;

Rule asciiDigit() { return byteRange('0', '9'); }

Rule signedCardinal() {
  return concat(
      {optionally(alternatives({cross("-", "minus "), cross("+", "plus ")})), englishCardinal()});
}

Rule cardinalGroup() { return writeGroup("cardinal", writeTextEntry("integer", signedCardinal())); }

Rule decimalGroup() {
  return writeGroup("decimal",
                    concat({optionally(writeTextEntry("integer_part", signedCardinal())),
                            writeTextEntry("fractional_part",
                                           concat({removing(accept(".")), englishDigits()}))}));
}

// "1" or more than one, as the denominator's number must agree.
Rule denominatorWords(bool plural) {
  const auto atLeastFive =
      alternatives({byteRange('5', '9'), concat({byteRange('1', '9'), plus(asciiDigit())})});
  return alternatives({
      cross("1", "over one"),
      cross("2", plural ? "halves" : "half"),
      cross("3", plural ? "thirds" : "third"),
      cross("4", plural ? "quarters" : "quarter"),
      concat({compose(compose(atLeastFive, englishCardinalUpTo(kLongestPartNumber)),
                      englishOrdinalOfWords()),
              insert(plural ? "s" : "")}),
  });
}

Rule fractionGroup() {
  const auto notOne = alternatives(
      {accept("0"), byteRange('2', '9'), concat({byteRange('1', '9'), plus(asciiDigit())})});
  return writeGroup(
      "fraction",
      alternatives({
          concat({writeTextEntry("numerator", cross("1", "one")), removing(accept("/")),
                  writeTextEntry("denominator", denominatorWords(false))}),
          concat({writeTextEntry("numerator",
                                 compose(notOne, englishCardinalUpTo(kLongestPartNumber))),
                  removing(accept("/")), writeTextEntry("denominator", denominatorWords(true))}),
      }));
}

// A quantity without a sign, as a range's ends are.
Rule unsignedQuantityWords() {
  const auto whole = englishCardinalUpTo(kLongestPartNumber);
  const auto decimals = concat({cross(".", "point "), englishDigits()});
  return alternatives({whole, concat({whole, insert(" "), decimals}), decimals});
}

// A quantity's words: "5", "1,234", "-12", "2.5", ".5", with a hyphen or a minus sign.
Rule quantityWords() {
  static const Rule quantity = [] {
    const auto sign = optionally(alternatives(
        {concat({removing(oneOf({"-", "\u2212"})), insert("minus ")}), cross("+", "plus ")}));
    return minimalPairs(concat({sign, unsignedQuantityWords()}));
  }();
  return quantity;
}

TokenClass englishNumberClass(const char* name, Rule group, float weight = kEnglishNumberWeight) {
  return {name, weighted(writeToken(minimalPairs(std::move(group))), weight)};
}

TokenClass englishReorderedClass(const char* name, Rule group, Rule verbalizedGroup) {
  auto tokens = englishNumberClass(name, std::move(group));
  tokens.verbalizedOrder = writeToken(std::move(verbalizedGroup));
  return tokens;
}

// A class whose tokens the classifier's rule already speaks: `reading` writes their words.
TokenClass englishSpokenClass(const char* name, Rule reading, float weight = kEnglishNumberWeight) {
  return {name, weighted(writeSpokenToken(minimalPairs(std::move(reading))), weight)};
}

// What the verbalizer says for the tokens `group` writes: the spoken words of a class's text.
Rule spokenBy(const Rule& group, const Rule& verbalizer) {
  return compose(writeToken(group), verbalizer);
}

Rule percentSign() { return removing(accept("%")); }

// A range, also with a spaced hyphen: in prose "10 - 15 minutes" is a range; in an equation the
// hyphen is a minus sign, and the arithmetic class reads the equation whole.
Rule englishRangeOf(const Rule& first, const Rule& last, const std::string& between) {
  return alternatives({rangeOf(first, last, between),
                       concat({first, removing(accept(" - ")), insert(between), last})});
}

// "5-10", "2.5-3", "2019-2021", "1990-95", "10:00-11:00", "9am-5pm", "$5-$10", "$5-10",
// "10-20%", "10%-20%", "5-10 kg".
Rule englishRanges(const Rule& verbalizer, const std::vector<MeasureUnit>& units) {
  const auto kEnglishRangeWord = " " + readRangeWord("en") + " ";
  const auto number = unsignedQuantityWords();
  const auto numbers = englishRangeOf(number, number, kEnglishRangeWord);
  const auto time = spokenBy(englishTimeGroup(), verbalizer);
  const auto percent = concat({number, percentSign(), insert(" percent")});
  // "2019-2021" is a range of years, not of two cardinals.
  constexpr float kYearsPreference = -0.01f;
  std::vector<Rule> ranges = {
      numbers,
      weighted(englishRangeOf(englishYearsAsSaid(),
                              alternatives({englishYearsAsSaid(), englishShortYearEnd()}),
                              kEnglishRangeWord),
               kYearsPreference),
      englishRangeOf(time, time, kEnglishRangeWord),
      concat({numbers, percentSign(), insert(" percent")}),
      englishRangeOf(percent, percent, kEnglishRangeWord),
      measures(numbers, Rule(), units, " "),
  };
  // "$5-$10" five dollars to ten dollars, "$5-10" five to ten dollars: whole amounts.
  const auto amount = englishCardinalUpTo(kLongestRangeAmount);
  for (const auto& currency : englishCurrencySymbols()) {
    const auto sign = [&] { return removing(accept(currency.symbol)); };
    const auto said = alternatives(
        {concat({cross("1", "one"), insert(" " + currency.one)}),
         concat({compose(textsExcept(plus(alternatives({asciiDigit(), accept(",")})), accept("1")),
                         amount),
                 insert(" " + currency.several)})});
    ranges.push_back(
        concat({sign(), englishRangeOf(said, concat({sign(), said}), kEnglishRangeWord)}));
    ranges.push_back(concat({sign(), englishRangeOf(amount, amount, kEnglishRangeWord),
                             insert(" " + currency.several)}));
  }
  return alternatives(std::move(ranges));
}

// "555-123-4567", "(555) 123-4567", "+44 20 7946 0958". "500-1000", both ends round, is a range.
Rule englishTelephoneNumbers() {
  const auto words = readTelephoneWords("en");
  const auto round = concat({byteRange('1', '9'), asciiDigit(), accept("0-"), byteRange('1', '9'),
                             asciiDigit(), asciiDigit(), accept("0")});
  return alternatives({compose(textsExcept(star(utf8Character()), round),
                               telephoneNumbers(readTelephoneShapes("en"), words)),
                       internationalTelephoneNumbers(words)});
}

// "Louis XIV" Louis the fourteenth, "Chapter IV" Chapter four, "World War II" World War two.
Rule englishRomanNumerals() {
  std::vector<Rule> titles;
  std::vector<Rule> notNames;
  for (const auto& entry : readWordList("en", "roman_numerals", 2)) {
    if (entry[0] == "title") {
      auto capital = entry[1];
      capital[0] = static_cast<char>(capital[0] - 'a' + 'A');
      titles.push_back(oneOf({entry[1], capital}));
    } else if (entry[0] == "no name") {
      notNames.push_back(accept(entry[1]));
    }
  }
  const auto titleWords = alternatives(std::move(titles));
  const auto names = textsExcept(concat({byteRange('A', 'Z'), plus(byteRange('a', 'z'))}),
                                 alternatives({alternatives(std::move(notNames)), titleWords}));
  return romanNumeralsAfterWords({
      names,
      concat({insert("the "), compose(englishCardinal(), englishOrdinalOfWords())}),
      titleWords,
      englishCardinal(),
  });
}

// After "a" or "an" a measure describes the noun that follows, its unit singular: "a 2 m wall" a
// two meter wall, "an 8 km walk" an eight kilometer walk. A word that starts a phrase of its own
// ("a 5 km in 20 minutes") is no such noun.
Rule measuresBeforeTheirNouns(const std::vector<MeasureUnit>& units) {
  std::vector<Rule> said;
  for (const auto& unit : units) {
    said.push_back(concat(
        {unit.spaced ? accept(" ") : optionally(accept(" ")), cross(unit.written, unit.one)}));
  }
  const auto noun =
      textsExcept(plus(byteRange('a', 'z')),
                  oneOf({"in",   "on",   "at",   "of",    "to",   "from", "for",  "by",
                         "with", "and",  "or",   "per",   "than", "away", "long", "wide",
                         "high", "tall", "deep", "thick", "is",   "was",  "are",  "were"}));
  // Lengths and weights of things up to 9999, with up to two decimals: "a 2.5 m wall".
  const auto whole = compose(digitsWithoutLeadingZero(kLongestDescribingMeasure),
                             englishCardinalUpTo(kLongestDescribingMeasure));
  const auto decimals = compose(concat({asciiDigit(), optionally(asciiDigit())}), englishDigits());
  return concat({oneOf({"a ", "an ", "A ", "An "}), whole,
                 optionally(concat({cross(".", " point "), decimals})),
                 alternatives(std::move(said)), accept(" "), noun});
}

std::vector<TokenClass> englishClasses(const Rule& verbalizer) {
  const auto units = readMeasureUnits("en");
  const auto one = oneOf({"1", "-1", "\u22121"});
  const auto electronic = readElectronicWords("en");
  std::vector<TokenClass> classes;
  classes.push_back(englishNumberClass("cardinal", cardinalGroup()));
  classes.push_back(englishNumberClass("decimal", decimalGroup()));
  classes.push_back(englishNumberClass(
      "ordinal", writeGroup("ordinal", writeTextEntry("integer", englishOrdinal()))));
  classes.push_back(englishNumberClass(
      "percent", writeGroup("measure", concat({alternatives({cardinalGroup(), decimalGroup()}),
                                               writeTextEntry("units", cross("%", "percent"))}))));
  classes.push_back(englishNumberClass("fraction", fractionGroup()));
  classes.push_back(englishSpokenClass("score", englishScores()));
  classes.push_back(englishSpokenClass("number_sign", englishNumberSigns()));
  classes.push_back(englishSpokenClass("arithmetic", englishArithmetic(quantityWords())));
  classes.push_back(englishSpokenClass("lower_bound", englishLowerBounds(quantityWords())));
  // Its entries written, not its text: the verbalizer then reads the currency's words from its
  // entry, rather than each currency taking a copy of the amounts to say after them.
  auto money = englishReorderedClass("money", englishMoneyGroup(true), englishMoneyGroup(false));
  money.writesItsEntries = true;
  classes.push_back(std::move(money));
  classes.push_back(englishSpokenClass("scaled_money", englishScaledMoney()));
  classes.push_back(englishNumberClass("time", englishTimeGroup()));
  classes.push_back(englishNumberClass("date", englishDateGroup()));
  auto isoDates =
      englishReorderedClass("iso_date", englishIsoDateGroup(false), englishIsoDateGroup(true));
  isoDates.writesItsEntries = true;
  classes.push_back(std::move(isoDates));
  classes.push_back(englishSpokenClass("range", englishRanges(verbalizer, units)));
  classes.push_back(
      englishSpokenClass("telephone", englishTelephoneNumbers(), kEnglishTelephoneWeight));
  classes.push_back(englishSpokenClass("year", englishYearsAfterWords()));
  classes.push_back(englishSpokenClass("decade", englishDecades(), kEnglishDecadeWeight));
  classes.push_back(englishSpokenClass("period_of_year", englishPeriodsOfYears()));
  classes.push_back(englishSpokenClass("measure", measures(quantityWords(), one, units, " ")));
  classes.push_back(
      englishSpokenClass("measure_before_noun", measuresBeforeNouns(quantityWords(), units, " ")));
  classes.push_back(englishSpokenClass("measure_before_noun", measuresBeforeTheirNouns(units)));
  classes.push_back(englishSpokenClass("feet_and_inches", englishFeetAndInches()));
  classes.push_back(englishSpokenClass("model_number", englishModelNumbers()));
  classes.push_back(englishSpokenClass("times", englishTimesAndDimensions()));
  classes.push_back(englishSpokenClass("roman", englishRomanNumerals()));
  classes.push_back(englishSpokenClass("address", englishStreetAddresses()));
  classes.push_back(englishSpokenClass("zip_code", englishZipCodes()));
  classes.push_back(englishSpokenClass("email", emailAddresses(electronic)));
  classes.push_back(englishSpokenClass("web", webAddresses(electronic)));
  classes.push_back(englishSpokenClass("fixed", fixedReadings("en"), kEnglishFixedReadingWeight));
  classes.push_back(englishNumberClass(
      "digits", writeGroup("cardinal", writeTextEntry("integer", englishDigits())),
      kEnglishDigitRunWeight));
  classes.push_back(nameClassLeaving(asciiDigit()));
  return classes;
}

Rule readCardinalGroup() {
  return readGroup("cardinal", readTextEntry("integer", englishSpokenWords()));
}

Rule readDecimalGroup() {
  return readGroup(
      "decimal",
      concat(
          {optionally(concat({readTextEntry("integer_part", englishSpokenWords()), insert(" ")})),
           insert("point "), readTextEntry("fractional_part", englishSpokenWords())}));
}

Rule englishVerbalizer() {
  return alternatives({
      nameVerbalizer(),
      readToken(readCardinalGroup()),
      readToken(readDecimalGroup()),
      readToken(readGroup("ordinal", readTextEntry("integer", englishSpokenWords()))),
      readToken(readGroup(
          "measure", concat({alternatives({readCardinalGroup(), readDecimalGroup()}), insert(" "),
                             readTextEntry("units", englishSpokenWords())}))),
      readToken(readGroup("fraction",
                          concat({readTextEntry("numerator", englishSpokenWords()), insert(" "),
                                  readTextEntry("denominator", englishSpokenWords())}))),
      readToken(englishMoneyReader()),
      readToken(englishTimeReader()),
      readToken(englishDateReader()),
      readToken(englishIsoDateReader()),
  });
}

}  // namespace

LanguageRules englishRules() {
  LanguageRules rules;
  rules.code = "en";
  rules.tokenization = Tokenization::words;
  rules.tokenValues = TokenValues::written;
  rules.verbalizer = englishVerbalizer();
  rules.classes = englishClasses(rules.verbalizer);
  rules.postprocessor = englishPunctuationSpacing();
  return rules;
}

}  // namespace textnorm::grammars
