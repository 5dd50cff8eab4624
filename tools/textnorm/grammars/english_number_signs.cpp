#include "tools/textnorm/grammars/english_number_signs.h"

#include "tools/textnorm/grammars/english_numbers.h"

namespace textnorm::grammars {
namespace {

// The numbers after a sign of "number" and the wholes of scores have at most this many digits.
constexpr int kLongestSignedNumber = 9;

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
  const auto quantity =
      alternatives({wholeNumberSaid(), concat({wholeNumberSaid(), cross(".", " point "),
                                               compose(plus(signDigit()), englishDigits())})});
  return alternatives({concat({quantity, cross("x", " times")}),
                       concat({wholeNumberSaid(), cross("x", " by "), wholeNumberSaid()})});
}

}  // namespace textnorm::grammars
