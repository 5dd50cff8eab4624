#include "tools/textnorm/grammars/english_money.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/textnorm/grammars/english_numbers.h"
#include "tools/textnorm/grammars/tagged.h"

namespace textnorm::grammars {
namespace {

struct EnglishCurrency {
  std::string_view symbol;
  std::string_view major;
  std::string_view majors;
  std::string_view minor;
  std::string_view minors;
};

// Signs, and the codes of the currencies written most ("CHF 15", "USD 5").
constexpr EnglishCurrency kEnglishCurrencies[] = {
    {"$", "dollar", "dollars", "cent", "cents"},
    {"€", "euro", "euros", "cent", "cents"},
    {"£", "pound", "pounds", "penny", "pence"},
    {"¥", "yen", "yen", "sen", "sen"},
    {"₩", "won", "won", "jeon", "jeon"},
    {"USD", "dollar", "dollars", "cent", "cents"},
    {"EUR", "euro", "euros", "cent", "cents"},
    {"GBP", "pound", "pounds", "penny", "pence"},
    {"JPY", "yen", "yen", "sen", "sen"},
    {"CHF", "swiss franc", "swiss francs", "centime", "centimes"},
};

Rule englishMoneyDigit() { return byteRange('0', '9'); }

// An amount's whole part has twelve digits at most: up to a trillion less one.
constexpr int kLongestWholeAmount = 12;
Rule englishWholeAmount() { return englishCardinalUpTo(kLongestWholeAmount); }

// The amount's whole part, one or not. The parts that compose with the cardinals are built once,
// for every currency.
Rule englishWholeOne() { return writeTextEntry("integer_part", cross("1", "one")); }
Rule englishWholeOtherThanOne() {
  static const Rule whole = compact(writeTextEntry(
      "integer_part",
      compose(textsExcept(plus(alternatives({englishMoneyDigit(), accept(",")})), accept("1")),
              englishWholeAmount())));
  return whole;
}
// A whole part that is neither one nor zero, before cents.
Rule englishWholeAboveOne() {
  static const Rule whole = compact(writeTextEntry(
      "integer_part", compose(textsExcept(plus(alternatives({englishMoneyDigit(), accept(",")})),
                                          oneOf({"0", "1"})),
                              englishWholeAmount())));
  return whole;
}

// ".5" is fifty cents, ".05" five; ".0" and ".00" say nothing.
Rule englishNoCents() { return removing(oneOf({".0", ".00"})); }
Rule englishCentsOne() { return concat({removing(accept(".")), cross("01", "one")}); }
Rule englishCentsOtherThanOne() {
  static const Rule cents = [] {
    const auto tens = concat({byteRange('1', '9'), insert("0")});
    const auto twoDigits =
        textsExcept(concat({englishMoneyDigit(), englishMoneyDigit()}), oneOf({"00", "01"}));
    return compact(concat({removing(accept(".")), compose(alternatives({tens, twoDigits}),
                                                          concat({optionally(removing(accept("0"))),
                                                                  englishCardinal()}))}));
  }();
  return cents;
}
// Three or more digits after the point are a decimal amount, read digit by digit.
Rule englishDecimalDigits() {
  return concat({removing(accept(".")), compose(concat({englishMoneyDigit(), englishMoneyDigit(),
                                                        plus(englishMoneyDigit())}),
                                                englishDigits())});
}

Rule englishEntry(std::string_view key, std::string_view words) {
  return writeTextEntry(key, insert(words));
}

// One way of writing an amount: the currency entries it takes, singular or plural, and the
// entries of the amount itself, its head (whole or decimal part) before the major currency and
// its tail (cents) before the minor one, as the verbalizer reads them.
struct EnglishAmountForm {
  std::optional<bool> pluralMajor;
  std::optional<bool> pluralMinor;
  Rule head;
  std::optional<Rule> tail;
};

std::vector<EnglishAmountForm> englishAmountForms() {
  const auto cents = [](bool plural) {
    return writeTextEntry("fractional_part",
                          plural ? englishCentsOtherThanOne() : englishCentsOne());
  };
  std::vector<EnglishAmountForm> forms;
  forms.push_back(
      {false, std::nullopt, concat({englishWholeOne(), optionally(englishNoCents())}), {}});
  forms.push_back(
      {true, std::nullopt, concat({englishWholeOtherThanOne(), optionally(englishNoCents())}), {}});
  for (const bool pluralWhole : {false, true}) {
    for (const bool pluralCents : {false, true}) {
      forms.push_back({pluralWhole, pluralCents,
                       pluralWhole ? englishWholeAboveOne() : englishWholeOne(),
                       cents(pluralCents)});
    }
    // Cents alone: "$0.99", "$.5".
    const bool plural = pluralWhole;
    forms.push_back(
        {std::nullopt, plural, concat({optionally(removing(accept("0"))), cents(plural)}), {}});
  }
  const auto decimal =
      concat({optionally(writeTextEntry("integer_part",
                                        compose(plus(englishMoneyDigit()), englishWholeAmount()))),
              writeTextEntry("fractional_part", englishDecimalDigits())});
  forms.push_back({true, std::nullopt, decimal, {}});
  return forms;
}

Rule englishMajorEntry(const EnglishCurrency& currency, const EnglishAmountForm& form) {
  if (!form.pluralMajor) return accept({});
  return englishEntry("currency_maj", *form.pluralMajor ? currency.majors : currency.major);
}

Rule englishMinorEntry(const EnglishCurrency& currency, const EnglishAmountForm& form) {
  if (!form.pluralMinor) return accept({});
  return englishEntry("currency_min", *form.pluralMinor ? currency.minors : currency.minor);
}

bool isEnglishCurrencyCode(const EnglishCurrency& currency) {
  return currency.symbol.front() >= 'A' && currency.symbol.front() <= 'Z';
}

// A code is written apart from its amount or joined to it: "CHF 15", "CHF15".
Rule englishSymbolOf(const EnglishCurrency& currency) {
  if (!isEnglishCurrencyCode(currency)) return removing(accept(currency.symbol));
  return removing(concat({accept(currency.symbol), optionally(accept(" "))}));
}

// Currency first: the currencies' entries and symbols are alternatives before one copy of each
// amount form.
Rule englishCurrencyFirstAmounts() {
  std::vector<Rule> amounts;
  for (const auto& form : englishAmountForms()) {
    std::vector<Rule> currencies;
    for (const auto& currency : kEnglishCurrencies) {
      currencies.push_back(concat({englishMajorEntry(currency, form),
                                   englishMinorEntry(currency, form), englishSymbolOf(currency)}));
    }
    amounts.push_back(
        concat({alternatives(std::move(currencies)), form.head, form.tail.value_or(accept({}))}));
  }
  return alternatives(std::move(amounts));
}

Rule englishVerbalizedOrderAmounts() {
  std::vector<Rule> amounts;
  for (const auto& form : englishAmountForms()) {
    for (const auto& currency : kEnglishCurrencies) {
      amounts.push_back(
          concat({englishSymbolOf(currency), form.head, englishMajorEntry(currency, form),
                  form.tail.value_or(accept({})), englishMinorEntry(currency, form)}));
    }
  }
  return alternatives(std::move(amounts));
}

Rule englishReadMoneyEntry(std::string_view key) {
  return readTextEntry(key, englishSpokenWords());
}

// A scale after an amount, as a word or abbreviated: "million", "m", "bn", "k".
Rule englishMoneyScale() {
  const auto space = [] { return optionally(removing(accept(" "))); };
  const auto said = [](std::vector<std::string_view> written, std::string_view words) {
    return concat({removing(oneOf(written)), insert(words)});
  };
  return alternatives({
      concat({space(), oneOf({"thousand", "million", "billion", "trillion"})}),
      said({"k", "K"}, "thousand"),
      concat({space(), said({"m", "M", "mn", "mln"}, "million")}),
      concat({space(), said({"b", "B", "bn"}, "billion")}),
      concat({space(), said({"tn", "T"}, "trillion")}),
  });
}

}  // namespace

Rule englishScaledMoney() {
  // Before a scale an amount has three digits at most ("$250 million", "$1.25 billion").
  constexpr int kLongestScaledAmount = 3;
  const auto amount = [] {
    const auto decimals =
        concat({cross(".", " point "), compose(plus(englishMoneyDigit()), englishDigits())});
    return concat({englishCardinalUpTo(kLongestScaledAmount), optionally(decimals)});
  };
  std::vector<Rule> amounts;
  for (const auto& currency : kEnglishCurrencies) {
    amounts.push_back(concat({englishSymbolOf(currency), amount(), insert(" "), englishMoneyScale(),
                              insert(" " + std::string(currency.majors))}));
  }
  return alternatives(std::move(amounts));
}

std::vector<EnglishCurrencyWords> englishCurrencySymbols() {
  std::vector<EnglishCurrencyWords> symbols;
  for (const auto& currency : kEnglishCurrencies) {
    if (isEnglishCurrencyCode(currency)) continue;
    symbols.push_back(
        {std::string(currency.symbol), std::string(currency.major), std::string(currency.majors)});
  }
  return symbols;
}

Rule englishMoneyGroup(bool currencyFirst) {
  return writeGroup(
      "money", currencyFirst ? englishCurrencyFirstAmounts() : englishVerbalizedOrderAmounts());
}

Rule englishMoneyReader() {
  const auto spaced = [](Rule rule) { return concat({insert(" "), std::move(rule)}); };
  return readGroup(
      "money", alternatives({
                   concat({englishReadMoneyEntry("integer_part"),
                           spaced(englishReadMoneyEntry("currency_maj")),
                           optionally(concat({spaced(englishReadMoneyEntry("fractional_part")),
                                              spaced(englishReadMoneyEntry("currency_min"))}))}),
                   concat({englishReadMoneyEntry("fractional_part"),
                           spaced(englishReadMoneyEntry("currency_min"))}),
                   concat({optionally(concat({englishReadMoneyEntry("integer_part"), insert(" ")})),
                           insert("point "), englishReadMoneyEntry("fractional_part"),
                           spaced(englishReadMoneyEntry("currency_maj"))}),
               }));
}

}  // namespace textnorm::grammars
