#include "tools/textnorm/grammars/english_money.h"

#include <optional>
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

constexpr EnglishCurrency kEnglishCurrencies[] = {
    {"$", "dollar", "dollars", "cent", "cents"},
    {"€", "euro", "euros", "cent", "cents"},
    {"£", "pound", "pounds", "penny", "pence"},
};

Rule moneyDigit() { return byteRange('0', '9'); }

// The amount's whole part, one or not. The parts that compose with the cardinals are built once,
// for every currency.
Rule wholeOne() { return writeTextEntry("integer_part", cross("1", "one")); }
Rule wholeOtherThanOne() {
  static const Rule whole = compact(writeTextEntry(
      "integer_part",
      compose(textsExcept(plus(alternatives({moneyDigit(), accept(",")})), accept("1")),
              englishCardinal())));
  return whole;
}
// A whole part that is neither one nor zero, before cents.
Rule wholeAboveOne() {
  static const Rule whole = compact(writeTextEntry(
      "integer_part",
      compose(textsExcept(plus(alternatives({moneyDigit(), accept(",")})), oneOf({"0", "1"})),
              englishCardinal())));
  return whole;
}

// ".5" is fifty cents, ".05" five; ".0" and ".00" say nothing.
Rule noCents() { return removing(oneOf({".0", ".00"})); }
Rule centsOne() { return concat({removing(accept(".")), cross("01", "one")}); }
Rule centsOtherThanOne() {
  static const Rule cents = [] {
    const auto tens = concat({byteRange('1', '9'), insert("0")});
    const auto twoDigits = textsExcept(concat({moneyDigit(), moneyDigit()}), oneOf({"00", "01"}));
    return compact(concat({removing(accept(".")), compose(alternatives({tens, twoDigits}),
                                                          concat({optionally(removing(accept("0"))),
                                                                  englishCardinal()}))}));
  }();
  return cents;
}
// Three or more digits after the point are a decimal amount, read digit by digit.
Rule decimalDigits() {
  return concat(
      {removing(accept(".")),
       compose(concat({moneyDigit(), moneyDigit(), plus(moneyDigit())}), englishDigits())});
}

Rule entry(std::string_view key, std::string_view words) {
  return writeTextEntry(key, insert(words));
}

// One way of writing an amount: the currency entries it takes, singular or plural, and the
// entries of the amount itself, its head (whole or decimal part) before the major currency and
// its tail (cents) before the minor one, as the verbalizer reads them.
struct AmountForm {
  std::optional<bool> pluralMajor;
  std::optional<bool> pluralMinor;
  Rule head;
  std::optional<Rule> tail;
};

std::vector<AmountForm> amountForms() {
  const auto cents = [](bool plural) {
    return writeTextEntry("fractional_part", plural ? centsOtherThanOne() : centsOne());
  };
  std::vector<AmountForm> forms;
  forms.push_back({false, std::nullopt, concat({wholeOne(), optionally(noCents())}), {}});
  forms.push_back({true, std::nullopt, concat({wholeOtherThanOne(), optionally(noCents())}), {}});
  for (const bool pluralWhole : {false, true}) {
    for (const bool pluralCents : {false, true}) {
      forms.push_back({pluralWhole, pluralCents, pluralWhole ? wholeAboveOne() : wholeOne(),
                       cents(pluralCents)});
    }
    // Cents alone: "$0.99", "$.5".
    const bool plural = pluralWhole;
    forms.push_back(
        {std::nullopt, plural, concat({optionally(removing(accept("0"))), cents(plural)}), {}});
  }
  const auto decimal = concat(
      {optionally(writeTextEntry("integer_part", compose(plus(moneyDigit()), englishCardinal()))),
       writeTextEntry("fractional_part", decimalDigits())});
  forms.push_back({true, std::nullopt, decimal, {}});
  return forms;
}

Rule majorEntry(const EnglishCurrency& currency, const AmountForm& form) {
  if (!form.pluralMajor) return accept({});
  return entry("currency_maj", *form.pluralMajor ? currency.majors : currency.major);
}

Rule minorEntry(const EnglishCurrency& currency, const AmountForm& form) {
  if (!form.pluralMinor) return accept({});
  return entry("currency_min", *form.pluralMinor ? currency.minors : currency.minor);
}

Rule symbolOf(const EnglishCurrency& currency) { return removing(accept(currency.symbol)); }

// Currency first: the currencies' entries and symbols are alternatives before one copy of each
// amount form.
Rule currencyFirstAmounts() {
  std::vector<Rule> amounts;
  for (const auto& form : amountForms()) {
    std::vector<Rule> currencies;
    for (const auto& currency : kEnglishCurrencies) {
      currencies.push_back(
          concat({majorEntry(currency, form), minorEntry(currency, form), symbolOf(currency)}));
    }
    amounts.push_back(
        concat({alternatives(std::move(currencies)), form.head, form.tail.value_or(accept({}))}));
  }
  return alternatives(std::move(amounts));
}

Rule verbalizedOrderAmounts() {
  std::vector<Rule> amounts;
  for (const auto& form : amountForms()) {
    for (const auto& currency : kEnglishCurrencies) {
      amounts.push_back(concat({symbolOf(currency), form.head, majorEntry(currency, form),
                                form.tail.value_or(accept({})), minorEntry(currency, form)}));
    }
  }
  return alternatives(std::move(amounts));
}

Rule readMoneyEntry(std::string_view key) { return readTextEntry(key, englishSpokenWords()); }

}  // namespace

Rule englishMoneyGroup(bool currencyFirst) {
  return writeGroup("money", currencyFirst ? currencyFirstAmounts() : verbalizedOrderAmounts());
}

Rule englishMoneyReader() {
  const auto spaced = [](Rule rule) { return concat({insert(" "), std::move(rule)}); };
  return readGroup(
      "money",
      alternatives({
          concat({readMoneyEntry("integer_part"), spaced(readMoneyEntry("currency_maj")),
                  optionally(concat({spaced(readMoneyEntry("fractional_part")),
                                     spaced(readMoneyEntry("currency_min"))}))}),
          concat({readMoneyEntry("fractional_part"), spaced(readMoneyEntry("currency_min"))}),
          concat({optionally(concat({readMoneyEntry("integer_part"), insert(" ")})),
                  insert("point "), readMoneyEntry("fractional_part"),
                  spaced(readMoneyEntry("currency_maj"))}),
      }));
}

}  // namespace textnorm::grammars
