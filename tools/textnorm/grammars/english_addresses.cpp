#include "tools/textnorm/grammars/english_addresses.h"

#include <vector>

#include "tools/textnorm/grammars/english_numbers.h"
#include "tools/textnorm/grammars/word_lists.h"

namespace textnorm::grammars {
namespace {

// A street's name has at most this many words before its street word.
constexpr int kMostNameWords = 3;

Rule houseDigit() { return byteRange('0', '9'); }

// The last two digits of a house number said after the ones before them: "00" hundred, "05" oh
// five, "21" twenty one.
Rule lastPair() {
  return alternatives({cross("00", "hundred"),
                       concat({cross("0", "oh "), compose(byteRange('1', '9'), englishCardinal())}),
                       compose(concat({byteRange('1', '9'), houseDigit()}), englishCardinal())});
}

Rule houseNumber() {
  const auto shortNumber =
      compose(alternatives({byteRange('1', '9'), concat({byteRange('1', '9'), houseDigit()})}),
              englishCardinal());
  const auto threeDigits =
      concat({compose(byteRange('1', '9'), englishCardinal()), insert(" "), lastPair()});
  const auto fourDigits =
      concat({compose(concat({byteRange('1', '9'), houseDigit()}), englishCardinal()), insert(" "),
              lastPair()});
  const auto letter = concat({insert(" "), byteRange('A', 'Z')});
  return concat(
      {alternatives({shortNumber, threeDigits, fourDigits}), alternatives({accept({}), letter})});
}

Rule streetWords() {
  std::vector<Rule> words;
  for (const auto& [written, said] : readWordMap("en", "streets"))
    words.push_back(cross(written, said));
  return alternatives(std::move(words));
}

Rule streetName() {
  const auto word = [] { return concat({byteRange('A', 'Z'), plus(byteRange('a', 'z'))}); };
  std::vector<Rule> names;
  auto name = word();
  for (int count = 1; count <= kMostNameWords; ++count) {
    names.push_back(name);
    name = concat({name, accept(" "), word()});
  }
  return alternatives(std::move(names));
}

Rule stateAbbreviations() {
  std::vector<Rule> states;
  for (const auto& entry : readWordList("en", "states", 1)) states.push_back(accept(entry[0]));
  return alternatives(std::move(states));
}

Rule digitsSaid(int count) {
  std::vector<Rule> digits(static_cast<std::size_t>(count), houseDigit());
  return compose(concat(std::move(digits)), englishDigits());
}

}  // namespace

Rule englishZipCodes() {
  const auto extension = concat({cross("-", ", "), digitsSaid(4)});
  return concat({stateAbbreviations(), accept(" "), digitsSaid(5), optionally(extension)});
}

Rule englishStreetAddresses() {
  return concat({houseNumber(), accept(" "), streetName(), accept(" "), streetWords()});
}

}  // namespace textnorm::grammars
