#include "tools/textnorm/grammars/english_years.h"

#include <string>
#include <vector>

#include "tools/textnorm/grammars/english_numbers.h"
#include "tools/textnorm/grammars/word_lists.h"

namespace textnorm::grammars {
namespace {

Rule anyDigit() { return byteRange('0', '9'); }

std::string capitalized(std::string word) {
  if (!word.empty() && word[0] >= 'a' && word[0] <= 'z') {
    word[0] = static_cast<char>(word[0] - 'a' + 'A');
  }
  return word;
}

Rule wordsBeforeYears() {
  std::vector<Rule> words;
  for (const auto& entry : readWordList("en", "year_words", 1)) {
    words.push_back(accept(entry[0]));
    words.push_back(accept(capitalized(entry[0])));
  }
  return alternatives(std::move(words));
}

// The written years a decade may be named by: 1100 to 2090, ending in 0.
Rule decadeYears() {
  return alternatives({concat({accept("1"), byteRange('1', '9'), anyDigit(), accept("0")}),
                       concat({accept("20"), anyDigit(), accept("0")})});
}

// A year's words with the last made plural: "nineteen ninety" to "nineteen nineties".
Rule pluralOfLastWord() {
  const auto letter = [] { return byteRange('a', 'z'); };
  const auto earlier = star(alternatives({letter(), accept(" ")}));
  return concat(
      {earlier, alternatives({concat({letter(), cross("y", "ies")}),
                              concat({letter(), alternatives({byteRange('a', 'x'), accept("z")}),
                                      insert("s")})})});
}

}  // namespace

Rule englishYearsAsSaid() {
  static const Rule years = compact(
      compose(alternatives({concat({accept("1"), byteRange('1', '9'), anyDigit(), anyDigit()}),
                            concat({accept("20"), anyDigit(), anyDigit()})}),
              englishYear()));
  return years;
}

Rule englishYearsAfterWords() {
  return concat({wordsBeforeYears(), accept(" "), englishYearsAsSaid()});
}

Rule englishPeriodsOfYears() {
  const auto quarter = concat(
      {accept("Q"), insert(" "), compose(byteRange('1', '4'), englishCardinal()), accept(" ")});
  const auto half = concat(
      {accept("H"), insert(" "), compose(byteRange('1', '2'), englishCardinal()), accept(" ")});
  const auto fiscalYear = concat({cross("FY", "F Y "), optionally(removing(accept(" ")))});
  return concat({alternatives({quarter, half, fiscalYear}), englishYearsAsSaid()});
}

Rule englishDecades() {
  const auto ending = removing(oneOf({"s", "'s", "\u2019s"}));
  const auto fullYear = compose(compose(decadeYears(), englishYear()), pluralOfLastWord());
  const auto tens = compose(concat({byteRange('2', '9'), accept("0")}),
                            compose(englishCardinal(), pluralOfLastWord()));
  return alternatives({
      concat({fullYear, ending}),
      concat({optionally(removing(oneOf({"'", "\u2019"}))), tens, ending}),
  });
}

Rule englishShortYearEnd() {
  return alternatives({concat({cross("0", "oh "), compose(byteRange('1', '9'), englishCardinal())}),
                       compose(concat({byteRange('1', '9'), anyDigit()}), englishCardinal())});
}

}  // namespace textnorm::grammars
