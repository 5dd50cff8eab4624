#include "tools/textnorm/grammars/french.h"

#include <string>
#include <string_view>
#include <vector>

#include "tools/textnorm/grammars/english_numbers.h"
#include "tools/textnorm/grammars/frame.h"
#include "tools/textnorm/grammars/french_numbers.h"
#include "tools/textnorm/grammars/french_readings.h"
#include "tools/textnorm/grammars/number_patterns.h"
#include "tools/textnorm/grammars/romance_classes.h"
#include "tools/textnorm/grammars/tagged.h"
#include "tools/textnorm/grammars/word_lists.h"

namespace textnorm::grammars {
namespace {

constexpr std::string_view kFrenchPercent = "pour cent";

Rule frenchAsciiDigit() { return byteRange('0', '9'); }

Rule frenchSignedCardinal() { return concat({optionally(cross("-", "moins ")), frenchCardinal()}); }

Rule frenchCardinalGroup() {
  return romanceNumberGroup("cardinal", writeTextEntry("integer", frenchSignedCardinal()),
                            kFrenchPercent);
}

Rule frenchDecimalGroup() {
  return romanceNumberGroup("decimal",
                            romanceDecimalEntries(frenchSignedCardinal(), frenchDecimalDigits()),
                            kFrenchPercent);
}

// "1er" is "premier", "1re" and "1ère" "première", "2e", "2è" and "2ème" "deuxième".
Rule frenchOrdinalGroup() {
  const auto laterOrdinal = compose(
      textsExcept(plus(alternatives({frenchAsciiDigit(), oneOf({" ", "\u00A0", "\u202F", "."})})),
                  accept("1")),
      compose(frenchCardinal(), frenchOrdinalOfWords()));
  return writeGroup(
      "ordinal",
      writeTextEntry("integer", alternatives({
                                    cross("1er", "premier"),
                                    cross("1re", "première"),
                                    cross("1ère", "première"),
                                    concat({laterOrdinal, removing(oneOf({"e", "è", "ème"}))}),
                                })));
}

// "1/2" is "un demi", "3/4" "trois quarts", "2/5" "deux cinquièmes".
Rule frenchFractionGroup() {
  const auto denominator = [](bool plural) {
    const auto s = std::string(plural ? "s" : "");
    const auto fifthOrMore =
        compose(alternatives(
                    {byteRange('5', '9'), concat({byteRange('1', '9'), plus(frenchAsciiDigit())})}),
                compose(frenchCardinal(), frenchOrdinalOfWords()));
    return alternatives({cross("2", "demi" + s), cross("3", "tiers"), cross("4", "quart" + s),
                         concat({fifthOrMore, insert(s)})});
  };
  const auto notOne = compose(
      alternatives({byteRange('2', '9'), concat({byteRange('1', '9'), plus(frenchAsciiDigit())})}),
      frenchCardinal());
  return writeGroup(
      "fraction", alternatives({
                      concat({writeTextEntry("numerator", cross("1", "un")), removing(accept("/")),
                              writeTextEntry("denominator", denominator(false))}),
                      concat({writeTextEntry("numerator", notOne), removing(accept("/")),
                              writeTextEntry("denominator", denominator(true))}),
                  }));
}

// The first of the month is "premier"; the others are cardinals.
Rule frenchDay(bool written) {
  const auto first = written ? oneOf({"1er", "1"}) : oneOf({"1", "01"});
  return writeTextEntry(
      "day", alternatives({concat({removing(first), insert("premier")}), frenchNumberIn(2, 31)}));
}

Rule frenchYear() {
  return writeTextEntry("year", compose(concat({byteRange('1', '9'), frenchAsciiDigit(),
                                                frenchAsciiDigit(), frenchAsciiDigit()}),
                                        frenchCardinal()));
}

// "04/03/2020", "4 mars 2020", "1er mars"; and "2020-03-04", read year first and spoken day first
// (the driver's search of the entries' orders finds the verbalizer's; `asVerbalized` writes it).
Rule frenchDateGroup(bool asVerbalized) {
  std::vector<Rule> dates;
  for (const char* separator : {"/", "-", "."}) {
    const auto mark = [&] { return removing(accept(separator)); };
    dates.push_back(romanceFixedOrder(
        {frenchDay(false), mark(), romanceMonthNumber("fr"), mark(), frenchYear()}));
  }
  dates.push_back(asVerbalized
                      ? concat({frenchDay(false), removing(accept("-")), romanceMonthNumber("fr"),
                                removing(accept("-")), frenchYear()})
                      : concat({frenchYear(), removing(accept("-")), romanceMonthNumber("fr"),
                                removing(accept("-")), frenchDay(false)}));
  const auto space = [] { return removing(accept(" ")); };
  dates.push_back(romanceFixedOrder({frenchDay(true), space(), romanceMonthName("fr"),
                                     optionally(concat({space(), frenchYear()}))}));
  return writeGroup("date", alternatives(std::move(dates)));
}

// "14h30", "14 h 30", "14h", "14:30"; "une heure", "vingt-et-une heures".
Rule frenchTimeGroup() {
  const auto hours = writeTextEntry(
      "hours",
      alternatives({concat({removing(oneOf({"1", "01"})), insert("une")}),
                    concat({removing(accept("21")), insert("vingt-et-une")}),
                    compose(textsExcept(plus(frenchAsciiDigit()), oneOf({"1", "01", "21"})),
                            frenchNumberIn(0, 23))}));
  const auto minutes = [] {
    return writeTextEntry(
        "minutes",
        compose(textsExcept(concat({byteRange('0', '5'), frenchAsciiDigit()}), accept("00")),
                concat({optionally(removing(accept("0"))), frenchCardinal()})));
  };
  const auto noMinutes = [] { return removing(accept("00")); };
  const auto h = removing(alternatives({accept("h"), accept(" h ")}));
  const auto hAtEnd = removing(alternatives({accept("h"), accept(" h")}));
  return writeGroup(
      "time", alternatives({
                  concat({hours, h, alternatives({minutes(), noMinutes()})}),
                  concat({hours, hAtEnd}),
                  concat({hours, removing(accept(":")), alternatives({minutes(), noMinutes()})}),
              }));
}

Rule frenchMillionsWords() { return romanceWordsEndingInMillions("fr", frenchSpokenWords()); }

// "1 000 000 habitants": a count that ends in a million or more before a noun of
// "counted_nouns", which takes "de" after it.
Rule frenchMillionsCountGroup() {
  std::vector<std::string_view> nouns;
  const auto entries = readWordList("fr", "counted_nouns", 1);
  for (const auto& entry : entries) nouns.push_back(entry[0]);
  const auto millions = compose(frenchCardinal(), frenchMillionsWords());
  return writeGroup("measure",
                    concat({writeGroup("cardinal", writeTextEntry("integer", millions)),
                            removing(accept(" ")), writeTextEntry("units", oneOf(nouns))}));
}

// "1 million €" un million d'euros, "2,5 milliards $" deux virgule cinq milliards de dollars:
// whole parts of an amount of money, a scale of a million or more written as a word after them.
Rule frenchScaledAmounts() {
  std::vector<std::string_view> scales;
  const auto entries = readWordList("fr", "scales", 3);
  for (const auto& entry : entries) {
    if (std::stoi(entry[0]) < 6) continue;
    scales.push_back(entry[1]);
    scales.push_back(entry[2]);
  }
  const auto count = compose(digitsWithoutLeadingZero(3), frenchCardinal());
  const auto fraction =
      concat({compose(alternatives({accept("0"), digitsWithoutLeadingZero(3)}), frenchCardinal()),
              cross(",", " virgule "), frenchDecimalDigits()});
  std::vector<Rule> abbreviated;
  // Below two, the scale's singular: "1,5 Md€" un virgule cinq milliard d'euros.
  const auto one = oneOf({"0", "1"});
  for (const auto& entry : readWordList("fr", "money_scales", 3)) {
    const auto scale = [&](const std::string& word) {
      return concat({optionally(removing(accept(" "))), cross(entry[0], " " + word)});
    };
    abbreviated.push_back(concat({compose(accept("1"), count), scale(entry[1])}));
    abbreviated.push_back(concat(
        {compose(textsExcept(digitsWithoutLeadingZero(3), accept("1")), count), scale(entry[2])}));
    abbreviated.push_back(
        concat({compose(concat({one, accept(","), plus(frenchAsciiDigit())}), fraction),
                scale(entry[1])}));
    abbreviated.push_back(concat(
        {compose(
             textsExcept(concat({plus(frenchAsciiDigit()), accept(","), plus(frenchAsciiDigit())}),
                         concat({one, accept(","), plus(frenchAsciiDigit())})),
             fraction),
         scale(entry[2])}));
  }
  return alternatives({concat({alternatives({count, fraction}), accept(" "), oneOf(scales)}),
                       alternatives(std::move(abbreviated))});
}

Rule frenchMoneyGroup(bool asVerbalized) {
  return romanceMoneyGroup("fr", frenchCardinal(), frenchScaledAmounts(), asVerbalized);
}

std::vector<TokenClass> frenchClasses(const Rule& verbalizer) {
  std::vector<TokenClass> classes;
  // In this order "1,2,3", whose two readings weigh the same, stays "un, deux virgule trois".
  classes.push_back(romanceNumberClass("decimal", frenchDecimalGroup()));
  // A count of millions before its noun is read with it, as a number is.
  classes.push_back(romanceNumberClass(
      "cardinal", alternatives({frenchCardinalGroup(), frenchMillionsCountGroup()})));
  classes.push_back(romanceNumberClass("ordinal", frenchOrdinalGroup()));
  classes.push_back(romanceNumberClass("fraction", frenchFractionGroup()));
  classes.push_back(romanceReorderedClass("date", frenchDateGroup(false), frenchDateGroup(true)));
  classes.push_back(romanceNumberClass("time", frenchTimeGroup()));
  classes.push_back(
      romanceReorderedClass("money", frenchMoneyGroup(false), frenchMoneyGroup(true)));
  for (auto& spoken : frenchSpokenClasses(compose(writeToken(frenchTimeGroup()), verbalizer))) {
    classes.push_back(std::move(spoken));
  }
  classes.push_back(romanceNumberClass(
      "cardinal", writeGroup("cardinal", writeTextEntry("integer", frenchDigits())),
      kRomanceDigitRunWeight));
  classes.push_back(nameClassLeaving(frenchAsciiDigit()));
  return classes;
}

Rule frenchWordsOf(const char* key) { return readTextEntry(key, frenchSpokenWords()); }

Rule frenchSpaced(Rule rule) { return concat({insert(" "), std::move(rule)}); }

Rule frenchReadCardinal() {
  return romanceReadNumberGroup("cardinal", frenchWordsOf("integer"), frenchSpokenWords());
}

Rule frenchReadDecimal() {
  return romanceReadNumberGroup("decimal",
                                concat({frenchWordsOf("integer_part"), insert(" virgule"),
                                        frenchSpaced(frenchWordsOf("fractional_part"))}),
                                frenchSpokenWords());
}

// "de" elided before a vowel: "un million d'habitants", "deux millions de personnes".
Rule frenchReadMillionsCount() {
  std::vector<Rule> nouns;
  for (const auto& entry : readWordList("fr", "counted_nouns", 1)) {
    nouns.push_back(concat({insert(romanceOf(entry[0], true)), accept(entry[0])}));
  }
  return readGroup("measure", concat({readGroup("cardinal", frenchWordsOf("integer")),
                                      readTextEntry("units", alternatives(std::move(nouns)))}));
}

Rule frenchVerbalizer() {
  const auto hours = readTextEntry(
      "hours", alternatives({concat({oneOf({"une", "zéro"}), insert(" heure")}),
                             concat({textsExcept(frenchSpokenWords(), oneOf({"une", "zéro"})),
                                     insert(" heures")})}));
  return alternatives({
      nameVerbalizer(),
      readToken(frenchReadCardinal()),
      readToken(frenchReadDecimal()),
      readToken(readGroup("ordinal", frenchWordsOf("integer"))),
      readToken(readGroup("fraction", concat({frenchWordsOf("numerator"),
                                              frenchSpaced(frenchWordsOf("denominator"))}))),
      readToken(
          readGroup("date", concat({frenchWordsOf("day"), frenchSpaced(frenchWordsOf("month")),
                                    optionally(frenchSpaced(frenchWordsOf("year"))),
                                    optionally(readFixedOrderMarker())}))),
      readToken(
          readGroup("time", concat({hours, optionally(frenchSpaced(frenchWordsOf("minutes")))}))),
      readToken(frenchReadMillionsCount()),
      romanceMoneyVerbalizer("fr", frenchSpokenWords(), " ", true,
                             frenchFeminineOf(frenchSpokenWords()), "une"),
  });
}

}  // namespace

LanguageRules frenchRules() {
  LanguageRules rules;
  rules.code = "fr";
  rules.tokenization = Tokenization::words;
  rules.verbalizer = frenchVerbalizer();
  rules.classes = frenchClasses(rules.verbalizer);
  return rules;
}

}  // namespace textnorm::grammars
