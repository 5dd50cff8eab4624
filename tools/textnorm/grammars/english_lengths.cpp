#include "tools/textnorm/grammars/english_lengths.h"

#include "tools/textnorm/grammars/english_numbers.h"

namespace textnorm::grammars {
namespace {

// Feet of a height or a length written this way have few digits.
constexpr int kLongestFeet = 4;

Rule lengthDigit() { return byteRange('0', '9'); }

Rule feetSaid() {
  const auto several = textsExcept(concat({byteRange('1', '9'), star(lengthDigit())}), accept("1"));
  return alternatives(
      {cross("1", "one foot"),
       concat({compose(several, englishCardinalUpTo(kLongestFeet)), insert(" feet")})});
}

// Inches after feet are fewer than twelve; none are not said.
Rule inchesSaid() {
  const auto several = alternatives({byteRange('2', '9'), oneOf({"10", "11"})});
  return alternatives(
      {cross("0", ""), cross("1", " one inch"),
       concat({insert(" "), compose(several, englishCardinal()), insert(" inches")})});
}

}  // namespace

Rule englishFeetAndInches() {
  const auto space = [] { return optionally(removing(accept(" "))); };
  const auto footMark = removing(oneOf({"'", "\u2019", "\u2032"}));
  const auto inchMark = removing(oneOf({"\"", "\u201D", "\u2033", "''"}));
  const auto footWord = concat({space(), removing(oneOf({"ft", "ft."}))});
  const auto inchWord = concat({space(), removing(accept("in"))});
  return alternatives({
      concat({feetSaid(), footMark, space(), inchesSaid(), inchMark}),
      concat({feetSaid(), footWord, removing(accept(" ")), inchesSaid(), inchWord}),
  });
}

}  // namespace textnorm::grammars
