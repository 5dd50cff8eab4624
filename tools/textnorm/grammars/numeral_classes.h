#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/textnorm/grammars/rules.h"
#include "tools/textnorm/grammars/word_lists.h"

namespace textnorm::grammars {

// The number readings the Mandarin, Japanese, German and Hindi grammars share, from a language's
// "numbers" list (its words "minus" and "point"), a reader of natural numbers and a reader of
// digits one by one. `between` separates the words: a space, or nothing in the languages written
// without spaces.
class Numerals {
 public:
  Numerals(const WordList& words, Rule number, Rule digits, std::string_view decimalMark,
           std::string between);

  // "-5": the sign's word, then the number.
  Rule signedNumber() const;
  // The decimal mark and the digits after it, one by one.
  Rule fractionalDigits() const;
  // A signed number, with or without decimals: "-3.5".
  Rule quantity() const;

  // The groups of the classes every such grammar has.
  Rule cardinalGroup() const;
  Rule decimalGroup() const;
  // Any digit run read digit by digit, the catch-all.
  Rule digitRunGroup() const;
  // The list's word "ordinal" before a number: "第3".
  Rule ordinalGroup() const;
  // "3/4": a numerator of up to `numeratorDigits` digits and a denominator of up to
  // `denominatorDigits`.
  Rule fractionGroup(int numeratorDigits, int denominatorDigits) const;
  // Its entries in the order a language that says the denominator first reads them ("3/4"
  // 四分之三): the verbalizer then reads them in one pass, holding no numerator's words while
  // it reads the denominator.
  Rule denominatorFirstFractionGroup(int numeratorDigits, int denominatorDigits) const;
  // A quantity and the unit `percent` after it ("50%"), a space between them allowed where
  // `spaced`.
  Rule percentGroup(const Rule& percent, bool spaced) const;

  // The verbalizers of those groups (the percent's in its measure's order, quantity and units).
  std::vector<Rule> verbalizers() const;

 private:
  const WordList& words_;
  Rule number_;
  Rule digits_;
  std::string decimalMark_;
  std::string between_;
};

// Money written with the currency's sign before the amount: the entry "currency" (the sign's
// words in `currencies`), then the entry "quantity". A code may stand apart: "CHF 15".
Rule signFirstMoneyGroup(const WordList& currencies, const Rule& quantity);
// The same entries in the order a language that says the amount first reads them ("¥5" 五元),
// as the verbalizer reads them: one reading of the quantity, whichever the currency.
Rule amountFirstMoneyGroup(const WordList& currencies, const Rule& quantity);
// Each word of a currency list's entries once, in their order.
std::vector<std::string> distinctCurrencyWords(const WordList& currencies);

// Clock times of hours; hours and minutes; hours, minutes and seconds, `between` between them.
std::vector<Rule> clockTimeVerbalizers(std::string_view between);

}  // namespace textnorm::grammars
