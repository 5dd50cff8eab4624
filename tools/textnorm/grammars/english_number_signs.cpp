#include "tools/textnorm/grammars/english_number_signs.h"

#include "tools/textnorm/grammars/english_numbers.h"
#include "tools/textnorm/grammars/number_patterns.h"

namespace textnorm::grammars {
namespace {

// The numbers after a sign of "number" and the wholes of scores have at most this many digits.
constexpr int kLongestSignedNumber = 9;
constexpr int kLongestMultiplier = 3;
constexpr int kLongestDimension = 4;

Rule signDigit() { return byteRange('0', '9'); }

Rule wholeNumberSaid() {
  return compose(alternatives({accept("0"), concat({byteRange('1', '9'), star(signDigit())})}),
                 englishCardinalUpTo(kLongestSignedNumber));
}

}  // namespace

Rule englishNumberSigns() {
  // "No" without its full stop is the word no ("No 5 year old").
  const auto sign = alternatives({cross("#", "number "), cross("No. ", "number "),
                                  cross("no. ", "number "), cross("Nos. ", "numbers ")});
  return concat({sign, wholeNumberSaid()});
}

Rule englishScores() {
  const auto decimal = concat(
      {wholeNumberSaid(), cross(".", " point "), compose(plus(signDigit()), englishDigits())});
  return concat({decimal, cross("/", " out of "), wholeNumberSaid()});
}

Rule englishTimesAndDimensions() {
  // Multipliers up to 999 ("100x"), with one or two decimals ("1.25x"); sizes up to 9999
  // ("1920x1080").
  const auto upTo = [](int digits) {
    return compose(alternatives({accept("0"), digitsWithoutLeadingZero(digits)}),
                   englishCardinalUpTo(digits));
  };
  const auto decimals = concat({signDigit(), optionally(signDigit())});
  const auto multiplier = alternatives(
      {upTo(kLongestMultiplier), concat({upTo(kLongestMultiplier), cross(".", " point "),
                                         compose(decimals, englishDigits())})});
  return alternatives(
      {concat({multiplier, cross("x", " times")}),
       concat({upTo(kLongestDimension), cross("x", " by "), upTo(kLongestDimension)})});
}

}  // namespace textnorm::grammars
