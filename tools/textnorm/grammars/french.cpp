#include "tools/textnorm/grammars/french.h"

#include <optional>
#include <string>
#include <vector>

#include "tools/textnorm/grammars/english_numbers.h"
#include "tools/textnorm/grammars/frame.h"
#include "tools/textnorm/grammars/french_numbers.h"
#include "tools/textnorm/grammars/tagged.h"
#include "tools/textnorm/grammars/word_lists.h"

namespace textnorm::grammars {
namespace {

// As in English: a number read whole beats its pieces, and a digit run any class reads whole is
// read by it rather than digit by digit.
constexpr float kFrenchNumberWeight = 0.5f;
constexpr float kFrenchDigitRunWeight = 0.9f;

Rule frenchAsciiDigit() { return byteRange('0', '9'); }

Rule frenchSignedCardinal() { return concat({optionally(cross("-", "moins ")), frenchCardinal()}); }

Rule frenchCardinalGroup() {
  return writeGroup("cardinal", writeTextEntry("integer", frenchSignedCardinal()));
}

Rule frenchDecimalGroup() {
  return writeGroup(
      "decimal",
      concat({writeTextEntry("integer_part", frenchSignedCardinal()),
              writeTextEntry("fractional_part", concat({removing(accept(",")), frenchDigits()}))}));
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

Rule frenchPercentGroup() {
  return writeGroup("measure", concat({alternatives({frenchCardinalGroup(), frenchDecimalGroup()}),
                                       optionally(removing(oneOf({" ", "\u00A0", "\u202F"}))),
                                       writeTextEntry("units", cross("%", "pour cent"))}));
}

Rule frenchMonthName() {
  std::vector<Rule> months;
  for (const auto& entry : readWordList("fr", "months", 2)) {
    std::vector<Rule> written;
    for (std::size_t field = 1; field < entry.size(); ++field) {
      written.push_back(accept(entry[field]));
      // At the start of a sentence: "Mars".
      if (entry[field][0] >= 'a' && entry[field][0] <= 'z') {
        auto capital = entry[field];
        capital[0] = static_cast<char>(capital[0] - 'a' + 'A');
        written.push_back(accept(capital));
      }
    }
    months.push_back(concat({removing(alternatives(std::move(written))), insert(entry[1])}));
  }
  return writeTextEntry("month", alternatives(std::move(months)));
}

Rule frenchMonthNumber() {
  std::vector<Rule> months;
  for (const auto& entry : readWordList("fr", "months", 2)) {
    const int month = std::stoi(entry[0]);
    const auto digits = std::to_string(month);
    const auto written =
        month < 10 ? alternatives({accept(digits), accept("0" + digits)}) : accept(digits);
    months.push_back(concat({removing(written), insert(entry[1])}));
  }
  return writeTextEntry("month", alternatives(std::move(months)));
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

Rule frenchFixedOrder(std::vector<Rule> entries) {
  entries.push_back(writeFixedOrderMarker());
  return concat(std::move(entries));
}

// "04/03/2020", "4 mars 2020", "1er mars"; and "2020-03-04", read year first and spoken day first
// (the driver's search of the entries' orders finds the verbalizer's; `asVerbalized` writes it).
Rule frenchDateGroup(bool asVerbalized) {
  std::vector<Rule> dates;
  for (const char* separator : {"/", "-", "."}) {
    const auto mark = [&] { return removing(accept(separator)); };
    dates.push_back(
        frenchFixedOrder({frenchDay(false), mark(), frenchMonthNumber(), mark(), frenchYear()}));
  }
  dates.push_back(asVerbalized ? concat({frenchDay(false), removing(accept("-")),
                                         frenchMonthNumber(), removing(accept("-")), frenchYear()})
                               : concat({frenchYear(), removing(accept("-")), frenchMonthNumber(),
                                         removing(accept("-")), frenchDay(false)}));
  const auto space = [] { return removing(accept(" ")); };
  dates.push_back(frenchFixedOrder(
      {frenchDay(true), space(), frenchMonthName(), optionally(concat({space(), frenchYear()}))}));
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

struct FrenchCurrency {
  std::string symbol, major, majors, minor, minors;
};

std::vector<FrenchCurrency> frenchCurrencies() {
  std::vector<FrenchCurrency> currencies;
  for (const auto& entry : readWordList("fr", "currencies", 5)) {
    currencies.push_back({entry[0], entry[1], entry[2], entry[3], entry[4]});
  }
  return currencies;
}

// The entries of an amount: its whole part and cents, and the currency entries they take
// (singular or plural, none where absent).
struct FrenchAmount {
  std::optional<bool> pluralMajor;
  std::optional<bool> pluralMinor;
  Rule whole;
  Rule cents;
};

std::vector<FrenchAmount> frenchAmounts() {
  const auto digitsAndGroups =
      plus(alternatives({frenchAsciiDigit(), oneOf({" ", "\u00A0", "\u202F", "."})}));
  const Rule one = writeTextEntry("integer_part", cross("1", "un"));
  const Rule several = writeTextEntry(
      "integer_part", compose(textsExcept(digitsAndGroups, accept("1")), frenchCardinal()));
  // Before cents, no zero: "0,50 €" is "cinquante centimes".
  const Rule severalBeforeCents = writeTextEntry(
      "integer_part", compose(textsExcept(digitsAndGroups, oneOf({"0", "1"})), frenchCardinal()));
  const auto cents = [](bool plural) {
    const auto tens = concat({byteRange('1', '9'), insert("0")});
    const auto two =
        textsExcept(concat({frenchAsciiDigit(), frenchAsciiDigit()}), oneOf({"00", "01"}));
    return writeTextEntry(
        "fractional_part",
        concat({removing(accept(",")),
                plural ? compose(alternatives({tens, two}),
                                 concat({optionally(removing(accept("0"))), frenchCardinal()}))
                       : cross("01", "un")}));
  };
  const auto noCents = optionally(removing(oneOf({",0", ",00"})));
  std::vector<FrenchAmount> amounts;
  for (const bool plural : {false, true}) {
    const auto& whole = plural ? several : one;
    amounts.push_back({plural, std::nullopt, whole, noCents});
    for (const bool pluralCents : {false, true}) {
      amounts.push_back(
          {plural, pluralCents, plural ? severalBeforeCents : one, cents(pluralCents)});
    }
    amounts.push_back({std::nullopt, plural, removing(accept("0")), cents(plural)});
  }
  return amounts;
}

Rule frenchCurrencyEntries(const FrenchCurrency& currency, const FrenchAmount& amount) {
  std::vector<Rule> entries;
  if (amount.pluralMajor) {
    entries.push_back(writeTextEntry(
        "currency_maj", insert(*amount.pluralMajor ? currency.majors : currency.major)));
  }
  if (amount.pluralMinor) {
    entries.push_back(writeTextEntry(
        "currency_min", insert(*amount.pluralMinor ? currency.minors : currency.minor)));
  }
  return concat(std::move(entries));
}

Rule frenchSymbolAfter(const FrenchCurrency& currency) {
  return removing(concat({optionally(oneOf({" ", "\u00A0", "\u202F"})), accept(currency.symbol)}));
}

// "5 €", "5,50 €", "0,50 €", "€5", "$5,50": the currency's entries come where its symbol is
// read, before or after the amount's, and the driver's search of the entries' orders finds the
// verbalizer's (`asVerbalized` writes that order). Written so, each amount rule is held once.
Rule frenchMoneyGroup(bool asVerbalized) {
  std::vector<Rule> amounts;
  for (const auto& amount : frenchAmounts()) {
    std::vector<Rule> before;
    std::vector<Rule> after;
    for (const auto& currency : frenchCurrencies()) {
      if (asVerbalized) {
        const auto ordered = [&](Rule symbolBefore, Rule symbolAfter) {
          const bool centsOnly = !amount.pluralMajor;
          std::vector<Rule> parts = {std::move(symbolBefore), amount.whole};
          if (!centsOnly)
            parts.push_back(frenchCurrencyEntries(currency, {amount.pluralMajor, {}, {}, {}}));
          parts.push_back(amount.cents);
          parts.push_back(frenchCurrencyEntries(currency, {{}, amount.pluralMinor, {}, {}}));
          parts.push_back(std::move(symbolAfter));
          return concat(std::move(parts));
        };
        amounts.push_back(ordered(removing(accept(currency.symbol)), accept({})));
        amounts.push_back(ordered(accept({}), frenchSymbolAfter(currency)));
        continue;
      }
      before.push_back(
          concat({frenchCurrencyEntries(currency, amount), removing(accept(currency.symbol))}));
      after.push_back(
          concat({frenchSymbolAfter(currency), frenchCurrencyEntries(currency, amount)}));
    }
    if (asVerbalized) continue;
    amounts.push_back(concat({alternatives(std::move(before)), amount.whole, amount.cents}));
    amounts.push_back(concat({amount.whole, amount.cents, alternatives(std::move(after))}));
  }
  return writeGroup("money", alternatives(std::move(amounts)));
}

TokenClass frenchNumberClass(const char* name, Rule group, float weight = kFrenchNumberWeight) {
  return {name, weighted(writeToken(minimalPairs(std::move(group))), weight)};
}

TokenClass frenchReorderedClass(const char* name, Rule group, Rule verbalizedGroup) {
  auto tokens = frenchNumberClass(name, std::move(group));
  tokens.verbalizedOrder = writeToken(std::move(verbalizedGroup));
  return tokens;
}

std::vector<TokenClass> frenchClasses() {
  std::vector<TokenClass> classes;
  classes.push_back(frenchNumberClass("cardinal", frenchCardinalGroup()));
  classes.push_back(frenchNumberClass("decimal", frenchDecimalGroup()));
  classes.push_back(frenchNumberClass("ordinal", frenchOrdinalGroup()));
  classes.push_back(frenchNumberClass("fraction", frenchFractionGroup()));
  classes.push_back(frenchNumberClass("measure", frenchPercentGroup()));
  classes.push_back(frenchReorderedClass("date", frenchDateGroup(false), frenchDateGroup(true)));
  classes.push_back(frenchNumberClass("time", frenchTimeGroup()));
  classes.push_back(frenchReorderedClass("money", frenchMoneyGroup(false), frenchMoneyGroup(true)));
  classes.push_back(frenchNumberClass(
      "cardinal", writeGroup("cardinal", writeTextEntry("integer", frenchDigits())),
      kFrenchDigitRunWeight));
  classes.push_back(nameClassLeaving(frenchAsciiDigit()));
  return classes;
}

Rule frenchWordsOf(const char* key) { return readTextEntry(key, frenchSpokenWords()); }

Rule frenchSpaced(Rule rule) { return concat({insert(" "), std::move(rule)}); }

Rule frenchReadCardinal() { return readGroup("cardinal", frenchWordsOf("integer")); }

Rule frenchReadDecimal() {
  return readGroup("decimal", concat({frenchWordsOf("integer_part"), insert(" virgule"),
                                      frenchSpaced(frenchWordsOf("fractional_part"))}));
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
          readGroup("measure", concat({alternatives({frenchReadCardinal(), frenchReadDecimal()}),
                                       frenchSpaced(frenchWordsOf("units"))}))),
      readToken(
          readGroup("date", concat({frenchWordsOf("day"), frenchSpaced(frenchWordsOf("month")),
                                    optionally(frenchSpaced(frenchWordsOf("year"))),
                                    optionally(readFixedOrderMarker())}))),
      readToken(
          readGroup("time", concat({hours, optionally(frenchSpaced(frenchWordsOf("minutes")))}))),
      readToken(readGroup(
          "money",
          alternatives(
              {concat({frenchWordsOf("integer_part"), frenchSpaced(frenchWordsOf("currency_maj")),
                       optionally(concat({frenchSpaced(frenchWordsOf("fractional_part")),
                                          frenchSpaced(frenchWordsOf("currency_min"))}))}),
               concat({frenchWordsOf("fractional_part"),
                       frenchSpaced(frenchWordsOf("currency_min"))})}))),
  });
}

}  // namespace

LanguageRules frenchRules() {
  LanguageRules rules;
  rules.code = "fr";
  rules.tokenization = Tokenization::words;
  rules.classes = frenchClasses();
  rules.verbalizer = frenchVerbalizer();
  return rules;
}

}  // namespace textnorm::grammars
