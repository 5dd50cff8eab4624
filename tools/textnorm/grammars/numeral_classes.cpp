#include "tools/textnorm/grammars/numeral_classes.h"

#include <algorithm>
#include <utility>

#include "tools/textnorm/grammars/english_numbers.h"  // optionally
#include "tools/textnorm/grammars/number_patterns.h"
#include "tools/textnorm/grammars/tagged.h"

namespace textnorm::grammars {

Numerals::Numerals(const WordList& words, Rule number, Rule digits, std::string_view decimalMark,
                   std::string between)
    : words_(words),
      number_(std::move(number)),
      digits_(std::move(digits)),
      decimalMark_(decimalMark),
      between_(std::move(between)) {}

Rule Numerals::signedNumber() const {
  return concat({optionally(cross("-", words_.at("minus") + between_)), number_});
}

Rule Numerals::fractionalDigits() const {
  return concat({removing(accept(decimalMark_)), digits_});
}

Rule Numerals::quantity() const {
  return concat(
      {signedNumber(),
       optionally(concat({insert(between_ + words_.at("point") + between_), fractionalDigits()}))});
}

Rule Numerals::cardinalGroup() const {
  return writeGroup("cardinal", writeTextEntry("integer", signedNumber()));
}

Rule Numerals::decimalGroup() const {
  return writeGroup("decimal", concat({writeTextEntry("integer_part", signedNumber()),
                                       writeTextEntry("fractional_part", fractionalDigits())}));
}

Rule Numerals::digitRunGroup() const {
  return writeGroup("cardinal", writeTextEntry("integer", digits_));
}

Rule Numerals::ordinalGroup() const {
  return writeGroup("ordinal",
                    writeTextEntry("integer", concat({accept(words_.at("ordinal")), number_})));
}

Rule Numerals::fractionGroup(int numeratorDigits, int denominatorDigits) const {
  return writeGroup(
      "fraction",
      concat(
          {writeTextEntry("numerator", compose(digitsWithoutLeadingZero(numeratorDigits), number_)),
           removing(accept("/")),
           writeTextEntry("denominator",
                          compose(digitsWithoutLeadingZero(denominatorDigits), number_))}));
}

Rule Numerals::denominatorFirstFractionGroup(int numeratorDigits, int denominatorDigits) const {
  return writeGroup(
      "fraction",
      concat({writeTextEntry("denominator",
                             compose(digitsWithoutLeadingZero(denominatorDigits), number_)),
              removing(accept("/")),
              writeTextEntry("numerator",
                             compose(digitsWithoutLeadingZero(numeratorDigits), number_))}));
}

Rule Numerals::percentGroup(const Rule& percent, bool spaced) const {
  return writeGroup("measure", concat({writeTextEntry("quantity", quantity()),
                                       spaced ? optionally(removing(accept(" "))) : accept({}),
                                       writeTextEntry("units", percent)}));
}

std::vector<Rule> Numerals::verbalizers() const {
  return {
      readFields("cardinal", {"integer"}, between_),
      readToken(readGroup("decimal", concat({readTextEntry("integer_part", fieldText()),
                                             insert(between_ + words_.at("point") + between_),
                                             readTextEntry("fractional_part", fieldText())}))),
      readFields("measure", {"quantity", "units"}, between_),
  };
}

namespace {

// The signs of a currency list to their words; a code ("CHF") may stand apart from the amount
// after it ("CHF 15").
Rule currencySigns(const WordList& currencies) {
  std::vector<Rule> signs;
  for (const auto& [sign, words] : currencies.entries()) {
    const bool code =
        std::all_of(sign.begin(), sign.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    signs.push_back(code ? concat({cross(sign, words), optionally(removing(accept(" ")))})
                         : cross(sign, words));
  }
  return alternatives(std::move(signs));
}

}  // namespace

Rule signFirstMoneyGroup(const WordList& currencies, const Rule& quantity) {
  return writeGroup("money", concat({writeTextEntry("currency", currencySigns(currencies)),
                                     writeTextEntry("quantity", quantity)}));
}

Rule amountFirstMoneyGroup(const WordList& currencies, const Rule& quantity) {
  return writeGroup("money", concat({writeTextEntry("quantity", quantity),
                                     writeTextEntry("currency", currencySigns(currencies))}));
}

std::vector<std::string> distinctCurrencyWords(const WordList& currencies) {
  std::vector<std::string> said;
  for (const auto& entry : currencies.entries()) {
    if (std::find(said.begin(), said.end(), entry.second) == said.end()) {
      said.push_back(entry.second);
    }
  }
  return said;
}

std::vector<Rule> clockTimeVerbalizers(std::string_view between) {
  // One reader, its later fields optional: each field's text is read by one copy of the rule.
  const auto field = [&](const char* key) {
    return concat({insert(between), readTextEntry(key, fieldText())});
  };
  return {readToken(readGroup(
      "time", concat({readTextEntry("hours", fieldText()),
                      optionally(concat({field("minutes"), optionally(field("seconds"))}))})))};
}

}  // namespace textnorm::grammars
