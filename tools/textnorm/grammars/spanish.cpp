#include "tools/textnorm/grammars/spanish.h"

#include <string>
#include <string_view>
#include <vector>

#include "tools/textnorm/grammars/english_numbers.h"
#include "tools/textnorm/grammars/frame.h"
#include "tools/textnorm/grammars/number_patterns.h"
#include "tools/textnorm/grammars/romance_classes.h"
#include "tools/textnorm/grammars/spanish_numbers.h"
#include "tools/textnorm/grammars/spanish_readings.h"
#include "tools/textnorm/grammars/tagged.h"
#include "tools/textnorm/grammars/word_lists.h"

namespace textnorm::grammars {
namespace {

constexpr std::string_view kSpanishPercent = "por ciento";

// As in English: a number read whole beats its pieces, and a digit run any class reads whole is
// read by it rather than digit by digit.
constexpr float kSpanishNumberWeight = 0.5f;
constexpr float kRomanceDigitRunWeight = 0.9f;

Rule spanishAsciiDigit() { return byteRange('0', '9'); }

Rule spanishSignedCardinal() {
  return concat({optionally(cross("-", "menos ")), spanishCardinal()});
}

Rule spanishCardinalGroup() {
  return romanceNumberGroup("cardinal", writeTextEntry("integer", spanishSignedCardinal()),
                            kSpanishPercent);
}

Rule spanishDecimalGroup() {
  return romanceNumberGroup(
      "decimal", romanceDecimalEntries(spanishSignedCardinal(), spanishDigits()), kSpanishPercent);
}

// "1.º" and "1º" are "primero", "1.ª" and "1ª" "primera", "1.er" and "1er" "primer", "3.er"
// "tercer".
Rule spanishOrdinalGroup() {
  // Every word of a masculine ordinal ends in o; the feminine's in a.
  const auto feminine = compose(
      spanishOrdinal(),
      star(alternatives({charactersExcept(utf8Character(), accept("o")), cross("o", "a")})));
  const auto dot = [] { return optionally(removing(accept("."))); };
  return writeGroup(
      "ordinal",
      writeTextEntry("integer", alternatives({
                                    concat({spanishOrdinal(), dot(), removing(accept("º"))}),
                                    concat({feminine, dot(), removing(accept("ª"))}),
                                    concat({cross("1", "primer"), dot(), removing(accept("er"))}),
                                    concat({cross("3", "tercer"), dot(), removing(accept("er"))}),
                                })));
}

// "1/2" is "un medio", "3/4" "tres cuartos", "2/10" "dos décimos"; from eleven on, "sobre".
Rule spanishFractionGroup() {
  const auto denominator = [](bool plural) {
    const auto s = std::string(plural ? "s" : "");
    return alternatives(
        {cross("2", "medio" + s), cross("3", "tercio" + s),
         concat({compose(alternatives({byteRange('4', '9'), accept("10")}), spanishOrdinal()),
                 insert(s)})});
  };
  const auto notOne = compose(
      alternatives({byteRange('2', '9'), concat({byteRange('1', '9'), plus(spanishAsciiDigit())})}),
      spanishCardinal());
  const auto fromEleven =
      compose(textsExcept(concat({byteRange('1', '9'), plus(spanishAsciiDigit())}), accept("10")),
              concat({insert("sobre "), spanishCardinal()}));
  return writeGroup(
      "fraction", alternatives({
                      concat({writeTextEntry("numerator", cross("1", "un")), removing(accept("/")),
                              writeTextEntry("denominator", denominator(false))}),
                      concat({writeTextEntry("numerator", notOne), removing(accept("/")),
                              writeTextEntry("denominator", denominator(true))}),
                      concat({writeTextEntry("numerator", spanishCardinal()), removing(accept("/")),
                              writeTextEntry("denominator", fromEleven)}),
                  }));
}

// "21 personas" veintiuna personas, "1 vez" una vez: a number before a feminine noun takes the
// feminine form; "1 año" un año, "21 libros" veintiún libros: before a masculine one, a final
// "uno" is shortened. Both lists name the nouns for one and for more.
Rule spanishCountGroup(const char* nouns, const char* one, const Rule& several) {
  std::vector<Rule> singular;
  std::vector<Rule> plural;
  for (const auto& entry : readWordList("es", nouns, 2)) {
    singular.push_back(accept(entry[0]));
    plural.push_back(accept(entry[1]));
  }
  // "-12 grados" menos doce grados.
  const auto count = [](Rule number) {
    return writeGroup(
        "cardinal",
        writeTextEntry("integer", concat({optionally(cross("-", "menos ")), std::move(number)})));
  };
  const auto digitsAndGroups = plus(alternatives({spanishAsciiDigit(), accept(".")}));
  const auto space = [] { return removing(accept(" ")); };
  return alternatives({
      concat({count(cross("1", one)), space(), writeTextEntry("units", alternatives(singular))}),
      concat({count(compose(textsExcept(digitsAndGroups, accept("1")), several)), space(),
              writeTextEntry("units", alternatives(plural))}),
  });
}

Rule spanishCountGroups() {
  return writeGroup(
      "measure",
      alternatives({spanishCountGroup("feminine_nouns", "una", spanishFeminineCardinal()),
                    spanishCountGroup("masculine_nouns", "un", spanishCardinal(true))}));
}

Rule spanishDay() { return writeTextEntry("day", spanishNumberIn(1, 31)); }

Rule spanishYear() {
  return writeTextEntry("year", compose(concat({byteRange('1', '9'), spanishAsciiDigit(),
                                                spanishAsciiDigit(), spanishAsciiDigit()}),
                                        spanishCardinal()));
}

// "04/03/2020", "4 de marzo de 2020", "4 de marzo"; and "2020-03-04", read year first and spoken
// day first (the driver's search of the entries' orders finds the verbalizer's; `asVerbalized`
// writes it).
Rule spanishDateGroup(bool asVerbalized) {
  std::vector<Rule> dates;
  for (const char* separator : {"/", "-", "."}) {
    const auto mark = [&] { return removing(accept(separator)); };
    dates.push_back(
        romanceFixedOrder({spanishDay(), mark(), romanceMonthNumber("es"), mark(), spanishYear()}));
  }
  const auto dash = [] { return removing(accept("-")); };
  dates.push_back(
      asVerbalized
          ? concat({spanishDay(), dash(), romanceMonthNumber("es"), dash(), spanishYear()})
          : concat({spanishYear(), dash(), romanceMonthNumber("es"), dash(), spanishDay()}));
  const auto of = [] { return removing(accept(" de ")); };
  dates.push_back(romanceFixedOrder(
      {spanishDay(), of(), romanceMonthName("es"), optionally(concat({of(), spanishYear()}))}));
  return writeGroup("date", alternatives(std::move(dates)));
}

// "14:30", "1:05", "14:30 UTC"; the hours are feminine ("una", "veintiuna"), as for "la una";
// a time zone is said letter by letter.
Rule spanishTimeGroup() {
  const auto hours = writeTextEntry("hours", spanishHourWords());
  const auto minutes = writeTextEntry("minutes", spanishMinuteWords());
  std::vector<Rule> zones;
  for (const auto& entry : readWordList("es", "time_zones", 2)) {
    zones.push_back(cross(entry[0], entry[1]));
  }
  return writeGroup(
      "time",
      concat({hours, removing(accept(":")), alternatives({minutes, removing(accept("00"))}),
              optionally(concat({removing(accept(" ")),
                                 writeTextEntry("zone", alternatives(std::move(zones)))}))}));
}

// "$5m" cinco millones de dólares, "$1m" un millón, "$2,5m" dos coma cinco millones: whole parts
// of an amount of money, a scale abbreviated after them.
Rule spanishScaledAmounts() {
  std::vector<Rule> scaled;
  for (const auto& entry : readWordList("es", "money_scales", 3)) {
    const auto one = concat({removing(accept("1")), insert(entry[1])});
    const auto several = concat(
        {compose(textsExcept(digitsWithoutLeadingZero(3), accept("1")), spanishCardinal(true)),
         insert(" " + entry[2])});
    const auto fraction = concat(
        {compose(alternatives({accept("0"), digitsWithoutLeadingZero(3)}), spanishCardinal()),
         removing(accept(",")), insert(" coma "), spanishDigits(), insert(" " + entry[2])});
    scaled.push_back(concat({alternatives({one, several, fraction}), removing(accept(entry[0]))}));
  }
  return alternatives(std::move(scaled));
}

Rule spanishMoneyGroup(bool asVerbalized) {
  return romanceMoneyGroup("es", spanishCardinal(true), spanishScaledAmounts(), asVerbalized);
}

std::vector<TokenClass> spanishClasses() {
  std::vector<TokenClass> classes;
  classes.push_back(romanceNumberClass("cardinal", spanishCardinalGroup()));
  classes.push_back(romanceNumberClass("decimal", spanishDecimalGroup()));
  classes.push_back(romanceNumberClass("ordinal", spanishOrdinalGroup()));
  classes.push_back(romanceNumberClass("fraction", spanishFractionGroup()));
  classes.push_back(romanceNumberClass("measure", spanishCountGroups()));
  classes.push_back(romanceReorderedClass("date", spanishDateGroup(false), spanishDateGroup(true)));
  classes.push_back(romanceNumberClass("time", spanishTimeGroup()));
  classes.push_back(
      romanceReorderedClass("money", spanishMoneyGroup(false), spanishMoneyGroup(true)));
  for (auto& spoken : spanishSpokenClasses()) classes.push_back(std::move(spoken));
  classes.push_back(romanceNumberClass(
      "cardinal", writeGroup("cardinal", writeTextEntry("integer", spanishDigits())),
      kRomanceDigitRunWeight));
  classes.push_back(nameClassLeaving(spanishAsciiDigit()));
  return classes;
}

Rule spanishWordsOf(const char* key) { return readTextEntry(key, spanishSpokenWords()); }

Rule spanishSpaced(Rule rule) { return concat({insert(" "), std::move(rule)}); }

Rule spanishReadCardinal() {
  return romanceReadNumberGroup("cardinal", spanishWordsOf("integer"), spanishSpokenWords());
}

Rule spanishReadDecimal() {
  return romanceReadNumberGroup("decimal",
                                concat({spanishWordsOf("integer_part"), insert(" coma"),
                                        spanishSpaced(spanishWordsOf("fractional_part"))}),
                                spanishSpokenWords());
}

// A count said before its noun: "de" after millón and billón ("un millón de euros").
Rule spanishCountWordsOf() {
  const auto millions = romanceWordsEndingInMillions("es", spanishSpokenWords());
  return alternatives(
      {concat({millions, insert(" de")}), textsExcept(spanishSpokenWords(), millions)});
}

Rule spanishVerbalizer() {
  const auto minutes =
      alternatives({concat({insert(" y "), spanishWordsOf("minutes")}), insert(" en punto")});
  return alternatives({
      nameVerbalizer(),
      readToken(spanishReadCardinal()),
      readToken(spanishReadDecimal()),
      readToken(readGroup("ordinal", spanishWordsOf("integer"))),
      readToken(readGroup("fraction", concat({spanishWordsOf("numerator"),
                                              spanishSpaced(spanishWordsOf("denominator"))}))),
      readToken(readGroup(
          "measure", concat({readGroup("cardinal", readTextEntry("integer", spanishCountWordsOf())),
                             spanishSpaced(spanishWordsOf("units"))}))),
      readToken(
          readGroup("date", concat({spanishWordsOf("day"), insert(" de "), spanishWordsOf("month"),
                                    optionally(concat({insert(" de "), spanishWordsOf("year")})),
                                    optionally(readFixedOrderMarker())}))),
      readToken(readGroup("time", concat({spanishWordsOf("hours"), minutes,
                                          optionally(spanishSpaced(spanishWordsOf("zone")))}))),
      romanceMoneyVerbalizer("es", spanishSpokenWords(), " con ", false,
                             spanishFeminineOf(spanishSpokenWords()), "una"),
  });
}

}  // namespace

LanguageRules spanishRules() {
  LanguageRules rules;
  rules.code = "es";
  rules.tokenization = Tokenization::words;
  rules.classes = spanishClasses();
  rules.verbalizer = spanishVerbalizer();
  return rules;
}

}  // namespace textnorm::grammars
