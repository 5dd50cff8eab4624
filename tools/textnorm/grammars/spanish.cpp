#include "tools/textnorm/grammars/spanish.h"

#include <optional>
#include <string>
#include <vector>

#include "tools/textnorm/grammars/english_numbers.h"
#include "tools/textnorm/grammars/frame.h"
#include "tools/textnorm/grammars/spanish_numbers.h"
#include "tools/textnorm/grammars/tagged.h"
#include "tools/textnorm/grammars/word_lists.h"

namespace textnorm::grammars {
namespace {

// As in English: a number read whole beats its pieces, and a digit run any class reads whole is
// read by it rather than digit by digit.
constexpr float kSpanishNumberWeight = 0.5f;
constexpr float kSpanishDigitRunWeight = 0.9f;

Rule spanishAsciiDigit() { return byteRange('0', '9'); }

Rule spanishSignedCardinal() {
  return concat({optionally(cross("-", "menos ")), spanishCardinal()});
}

Rule spanishCardinalGroup() {
  return writeGroup("cardinal", writeTextEntry("integer", spanishSignedCardinal()));
}

Rule spanishDecimalGroup() {
  return writeGroup("decimal",
                    concat({writeTextEntry("integer_part", spanishSignedCardinal()),
                            writeTextEntry("fractional_part",
                                           concat({removing(accept(",")), spanishDigits()}))}));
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

Rule spanishPercentGroup() {
  return writeGroup("measure",
                    concat({alternatives({spanishCardinalGroup(), spanishDecimalGroup()}),
                            optionally(removing(oneOf({" ", "\u00A0", "\u202F"}))),
                            writeTextEntry("units", cross("%", "por ciento"))}));
}

Rule spanishMonthName() {
  std::vector<Rule> months;
  for (const auto& entry : readWordList("es", "months", 2)) {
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

Rule spanishMonthNumber() {
  std::vector<Rule> months;
  for (const auto& entry : readWordList("es", "months", 2)) {
    const int month = std::stoi(entry[0]);
    const auto digits = std::to_string(month);
    const auto written =
        month < 10 ? alternatives({accept(digits), accept("0" + digits)}) : accept(digits);
    months.push_back(concat({removing(written), insert(entry[1])}));
  }
  return writeTextEntry("month", alternatives(std::move(months)));
}

// The first of the month is "premier"; the others are cardinals.

Rule spanishDay() { return writeTextEntry("day", spanishNumberIn(1, 31)); }

Rule spanishYear() {
  return writeTextEntry("year", compose(concat({byteRange('1', '9'), spanishAsciiDigit(),
                                                spanishAsciiDigit(), spanishAsciiDigit()}),
                                        spanishCardinal()));
}

Rule spanishFixedOrder(std::vector<Rule> entries) {
  entries.push_back(writeFixedOrderMarker());
  return concat(std::move(entries));
}

// "04/03/2020", "4 de marzo de 2020", "4 de marzo"; and "2020-03-04", read year first and spoken
// day first (the driver's search of the entries' orders finds the verbalizer's; `asVerbalized`
// writes it).
Rule spanishDateGroup(bool asVerbalized) {
  std::vector<Rule> dates;
  for (const char* separator : {"/", "-", "."}) {
    const auto mark = [&] { return removing(accept(separator)); };
    dates.push_back(
        spanishFixedOrder({spanishDay(), mark(), spanishMonthNumber(), mark(), spanishYear()}));
  }
  const auto dash = [] { return removing(accept("-")); };
  dates.push_back(
      asVerbalized ? concat({spanishDay(), dash(), spanishMonthNumber(), dash(), spanishYear()})
                   : concat({spanishYear(), dash(), spanishMonthNumber(), dash(), spanishDay()}));
  const auto of = [] { return removing(accept(" de ")); };
  dates.push_back(spanishFixedOrder(
      {spanishDay(), of(), spanishMonthName(), optionally(concat({of(), spanishYear()}))}));
  return writeGroup("date", alternatives(std::move(dates)));
}

// "14:30", "1:05"; the hours are feminine ("una", "veintiuna"), as for "la una".
Rule spanishTimeGroup() {
  const auto hours = writeTextEntry(
      "hours",
      alternatives({concat({removing(oneOf({"1", "01"})), insert("una")}),
                    concat({removing(accept("21")), insert("veintiuna")}),
                    compose(textsExcept(plus(spanishAsciiDigit()), oneOf({"1", "01", "21"})),
                            spanishNumberIn(0, 23))}));
  const auto minutes = writeTextEntry(
      "minutes",
      compose(textsExcept(concat({byteRange('0', '5'), spanishAsciiDigit()}), accept("00")),
              concat({optionally(removing(accept("0"))), spanishCardinal()})));
  return writeGroup("time", concat({hours, removing(accept(":")),
                                    alternatives({minutes, removing(accept("00"))})}));
}

struct SpanishCurrency {
  std::string symbol, major, majors, minor, minors;
};

std::vector<SpanishCurrency> spanishCurrencies() {
  std::vector<SpanishCurrency> currencies;
  for (const auto& entry : readWordList("es", "currencies", 5)) {
    currencies.push_back({entry[0], entry[1], entry[2], entry[3], entry[4]});
  }
  return currencies;
}

// The entries of an amount: its whole part and cents, and the currency entries they take
// (singular or plural, none where absent).
struct SpanishAmount {
  std::optional<bool> pluralMajor;
  std::optional<bool> pluralMinor;
  Rule whole;
  Rule cents;
};

std::vector<SpanishAmount> spanishAmounts() {
  const auto digitsAndGroups =
      plus(alternatives({spanishAsciiDigit(), oneOf({" ", "\u00A0", "\u202F", "."})}));
  const Rule one = writeTextEntry("integer_part", cross("1", "un"));
  const Rule several = writeTextEntry(
      "integer_part", compose(textsExcept(digitsAndGroups, accept("1")), spanishCardinal(true)));
  // Before cents, no zero: "0,50 €" is "cinquante centimes".
  const Rule severalBeforeCents = writeTextEntry(
      "integer_part",
      compose(textsExcept(digitsAndGroups, oneOf({"0", "1"})), spanishCardinal(true)));
  const auto cents = [](bool plural) {
    const auto tens = concat({byteRange('1', '9'), insert("0")});
    const auto two =
        textsExcept(concat({spanishAsciiDigit(), spanishAsciiDigit()}), oneOf({"00", "01"}));
    return writeTextEntry(
        "fractional_part",
        concat({removing(accept(",")),
                plural ? compose(alternatives({tens, two}),
                                 concat({optionally(removing(accept("0"))), spanishCardinal(true)}))
                       : cross("01", "un")}));
  };
  const auto noCents = optionally(removing(oneOf({",0", ",00"})));
  std::vector<SpanishAmount> amounts;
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

Rule spanishCurrencyEntries(const SpanishCurrency& currency, const SpanishAmount& amount) {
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

Rule spanishSymbolAfter(const SpanishCurrency& currency) {
  return removing(concat({optionally(oneOf({" ", "\u00A0", "\u202F"})), accept(currency.symbol)}));
}

// "5 €", "5,50 €", "0,50 €", "€5", "$5,50": the currency's entries come where its symbol is
// read, before or after the amount's, and the driver's search of the entries' orders finds the
// verbalizer's (`asVerbalized` writes that order). Written so, each amount rule is held once.
Rule spanishMoneyGroup(bool asVerbalized) {
  std::vector<Rule> amounts;
  for (const auto& amount : spanishAmounts()) {
    std::vector<Rule> before;
    std::vector<Rule> after;
    for (const auto& currency : spanishCurrencies()) {
      if (asVerbalized) {
        const auto ordered = [&](Rule symbolBefore, Rule symbolAfter) {
          const bool centsOnly = !amount.pluralMajor;
          std::vector<Rule> parts = {std::move(symbolBefore), amount.whole};
          if (!centsOnly)
            parts.push_back(spanishCurrencyEntries(currency, {amount.pluralMajor, {}, {}, {}}));
          parts.push_back(amount.cents);
          parts.push_back(spanishCurrencyEntries(currency, {{}, amount.pluralMinor, {}, {}}));
          parts.push_back(std::move(symbolAfter));
          return concat(std::move(parts));
        };
        amounts.push_back(ordered(removing(accept(currency.symbol)), accept({})));
        amounts.push_back(ordered(accept({}), spanishSymbolAfter(currency)));
        continue;
      }
      before.push_back(
          concat({spanishCurrencyEntries(currency, amount), removing(accept(currency.symbol))}));
      after.push_back(
          concat({spanishSymbolAfter(currency), spanishCurrencyEntries(currency, amount)}));
    }
    if (asVerbalized) continue;
    amounts.push_back(concat({alternatives(std::move(before)), amount.whole, amount.cents}));
    amounts.push_back(concat({amount.whole, amount.cents, alternatives(std::move(after))}));
  }
  return writeGroup("money", alternatives(std::move(amounts)));
}

TokenClass spanishNumberClass(const char* name, Rule group, float weight = kSpanishNumberWeight) {
  return {name, weighted(writeToken(minimalPairs(std::move(group))), weight)};
}

TokenClass spanishReorderedClass(const char* name, Rule group, Rule verbalizedGroup) {
  auto tokens = spanishNumberClass(name, std::move(group));
  tokens.verbalizedOrder = writeToken(std::move(verbalizedGroup));
  return tokens;
}

std::vector<TokenClass> spanishClasses() {
  std::vector<TokenClass> classes;
  classes.push_back(spanishNumberClass("cardinal", spanishCardinalGroup()));
  classes.push_back(spanishNumberClass("decimal", spanishDecimalGroup()));
  classes.push_back(spanishNumberClass("ordinal", spanishOrdinalGroup()));
  classes.push_back(spanishNumberClass("fraction", spanishFractionGroup()));
  classes.push_back(spanishNumberClass("measure", spanishPercentGroup()));
  classes.push_back(spanishReorderedClass("date", spanishDateGroup(false), spanishDateGroup(true)));
  classes.push_back(spanishNumberClass("time", spanishTimeGroup()));
  classes.push_back(
      spanishReorderedClass("money", spanishMoneyGroup(false), spanishMoneyGroup(true)));
  classes.push_back(spanishNumberClass(
      "cardinal", writeGroup("cardinal", writeTextEntry("integer", spanishDigits())),
      kSpanishDigitRunWeight));
  classes.push_back(nameClassLeaving(spanishAsciiDigit()));
  return classes;
}

Rule spanishWordsOf(const char* key) { return readTextEntry(key, spanishSpokenWords()); }

Rule spanishSpaced(Rule rule) { return concat({insert(" "), std::move(rule)}); }

Rule spanishReadCardinal() { return readGroup("cardinal", spanishWordsOf("integer")); }

Rule spanishReadDecimal() {
  return readGroup("decimal", concat({spanishWordsOf("integer_part"), insert(" coma"),
                                      spanishSpaced(spanishWordsOf("fractional_part"))}));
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
      readToken(
          readGroup("measure", concat({alternatives({spanishReadCardinal(), spanishReadDecimal()}),
                                       spanishSpaced(spanishWordsOf("units"))}))),
      readToken(
          readGroup("date", concat({spanishWordsOf("day"), insert(" de "), spanishWordsOf("month"),
                                    optionally(concat({insert(" de "), spanishWordsOf("year")})),
                                    optionally(readFixedOrderMarker())}))),
      readToken(readGroup("time", concat({spanishWordsOf("hours"), minutes}))),
      readToken(readGroup(
          "money", alternatives({concat({spanishWordsOf("integer_part"),
                                         spanishSpaced(spanishWordsOf("currency_maj")),
                                         optionally(concat(
                                             {insert(" con"),
                                              spanishSpaced(spanishWordsOf("fractional_part")),
                                              spanishSpaced(spanishWordsOf("currency_min"))}))}),
                                 concat({spanishWordsOf("fractional_part"),
                                         spanishSpaced(spanishWordsOf("currency_min"))})}))),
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
