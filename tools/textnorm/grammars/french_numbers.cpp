#include "tools/textnorm/grammars/french_numbers.h"

#include <map>
#include <string>

#include "tools/textnorm/grammars/english_numbers.h"  // optionally
#include "tools/textnorm/grammars/word_lists.h"

namespace textnorm::grammars {
namespace {

struct FrenchWords {
  std::map<int, std::string> numbers;
  // Indexed by the number of three-digit groups that follow: "mille", "million" and so on.
  std::vector<std::pair<std::string, std::string>> scales;
};

const FrenchWords& frenchWords() {
  static const FrenchWords words = [] {
    FrenchWords loaded;
    for (const auto& [value, word] : readWordMap("fr", "numbers")) {
      loaded.numbers[std::stoi(value)] = word;
    }
    loaded.scales.emplace_back("", "");
    for (const auto& entry : readWordList("fr", "scales", 3)) {
      loaded.scales.emplace_back(entry[1], entry[2]);
    }
    return loaded;
  }();
  return words;
}

const std::string& frenchWord(int value) { return frenchWords().numbers.at(value); }

std::string frenchDigitText(int digit) { return std::string(1, static_cast<char>('0' + digit)); }

Rule frenchDigit() { return byteRange('0', '9'); }

// "first" to "9".
Rule frenchUnits(int first = 1) {
  std::vector<Rule> units;
  for (int digit = first; digit <= 9; ++digit) {
    units.push_back(cross(frenchDigitText(digit), frenchWord(digit)));
  }
  return alternatives(std::move(units));
}

// `rule` but for the digits `excluded`.
Rule frenchReadingExcept(const Rule& rule, const Rule& excluded) {
  return compose(textsExcept(plus(frenchDigit()), excluded), rule);
}

// After "soixante" and "quatre-vingt" come "dix" to "dix-neuf": the digit `unit` of the tens.
Rule frenchTeenAfter(int unit, std::string_view before) {
  const auto digit = frenchDigitText(unit);
  if (unit <= 6) return cross(digit, std::string(before) + frenchWord(10 + unit));
  return cross(digit, std::string(before) + "dix-" + frenchWord(unit));
}

// "10" to "99". `final`: nothing follows in the number, so "quatre-vingts" takes its s.
Rule frenchTwoDigits(bool final) {
  std::vector<Rule> numbers;
  for (int unit = 0; unit <= 9; ++unit) {
    numbers.push_back(concat({removing(accept("1")), frenchTeenAfter(unit, "")}));
  }
  for (int tens = 2; tens <= 6; ++tens) {
    const auto& word = frenchWord(tens * 10);
    const auto lead = removing(accept(frenchDigitText(tens)));
    numbers.push_back(concat({lead, cross("0", word)}));
    numbers.push_back(concat({lead, cross("1", word + "-et-un")}));
    numbers.push_back(concat({lead, insert(word + "-"), frenchUnits(2)}));
  }
  const auto& sixty = frenchWord(60);
  const auto& eighty = frenchWord(80);
  for (int unit = 0; unit <= 9; ++unit) {
    numbers.push_back(
        concat({removing(accept("7")),
                unit == 1 ? cross("1", sixty + "-et-onze") : frenchTeenAfter(unit, sixty + "-")}));
    numbers.push_back(concat({removing(accept("9")), frenchTeenAfter(unit, eighty + "-")}));
  }
  numbers.push_back(cross("80", final ? eighty + "s" : eighty));
  numbers.push_back(concat({removing(accept("8")), insert(eighty + "-"), frenchUnits()}));
  return alternatives(std::move(numbers));
}

// "01" to "99".
Rule frenchPaddedTwoDigits(bool final) {
  return alternatives({concat({removing(accept("0")), frenchUnits()}), frenchTwoDigits(final)});
}

// "100" to "999": "cent", "deux cents", "deux cent un".
Rule frenchThreeDigits(bool final) {
  const auto& hundred = frenchWord(100);
  const auto rest = [&] { return concat({insert(" "), frenchPaddedTwoDigits(final)}); };
  const auto several = concat({frenchUnits(2), insert(" " + hundred)});
  return alternatives({
      concat({cross("1", hundred), alternatives({removing(accept("00")), rest()})}),
      concat({several, alternatives({cross("00", final ? "s" : ""), rest()})}),
  });
}

Rule frenchChunk(bool final) {
  return alternatives({frenchUnits(), frenchTwoDigits(final), frenchThreeDigits(final)});
}

Rule frenchPaddedChunk(bool final) {
  return alternatives({concat({removing(accept("00")), frenchUnits()}),
                       concat({removing(accept("0")), frenchTwoDigits(final)}),
                       frenchThreeDigits(final)});
}

// A group read before the scale word of `following` groups: "mille" alone for one thousand,
// "un million", "deux millions".
Rule frenchScaled(std::size_t following, Rule one, Rule chunk) {
  const auto& [singular, plural] = frenchWords().scales[following];
  const auto oneWords = following == 1 ? singular : frenchWord(1) + " " + singular;
  return alternatives({concat({removing(std::move(one)), insert(oneWords)}),
                       concat({std::move(chunk), insert(" " + plural)})});
}

Rule frenchGroupSeparator() { return removing(oneOf({" ", "\u00A0", "\u202F", "."})); }

Rule frenchGroupedCardinal(std::size_t following, bool separated) {
  std::vector<Rule> parts;
  parts.push_back(following == 0
                      ? frenchChunk(true)
                      : frenchScaled(following, accept("1"),
                                     frenchReadingExcept(frenchChunk(false), accept("1"))));
  for (std::size_t group = following; group-- > 0;) {
    if (separated) parts.push_back(frenchGroupSeparator());
    const auto chunk = frenchPaddedChunk(group == 0);
    parts.push_back(alternatives(
        {removing(accept("000")),
         concat({insert(" "), group == 0
                                  ? chunk
                                  : frenchScaled(group, accept("001"),
                                                 frenchReadingExcept(chunk, accept("001")))})}));
  }
  return concat(std::move(parts));
}

}  // namespace

Rule frenchCardinal() {
  static const Rule cardinal = [] {
    std::vector<Rule> forms;
    forms.push_back(cross("0", frenchWord(0)));
    for (std::size_t following = 0; following < frenchWords().scales.size(); ++following) {
      forms.push_back(frenchGroupedCardinal(following, false));
      if (following > 0) forms.push_back(frenchGroupedCardinal(following, true));
    }
    return minimalPairs(alternatives(std::move(forms)));
  }();
  return cardinal;
}

Rule frenchNumberIn(int first, int last) {
  std::vector<Rule> written;
  for (int value = first; value <= last; ++value) {
    const auto digits = std::to_string(value);
    written.push_back(accept(digits));
    if (value < 10) written.push_back(accept("0" + digits));
  }
  return compose(alternatives(std::move(written)),
                 concat({optionally(removing(accept("0"))), frenchCardinal()}));
}

Rule frenchOrdinalOfWords() {
  static const Rule ordinal = [] {
    const auto irregular = readWordMap("fr", "ordinals");
    std::vector<std::string> lastWords;
    for (const auto& [value, word] : frenchWords().numbers) {
      if (value == 80) continue;
      lastWords.push_back(word);
    }
    lastWords.push_back("un");
    lastWords.push_back(frenchWord(100) + "s");
    lastWords.push_back(frenchWord(80).substr(frenchWord(80).rfind('-') + 1) + "s");
    for (const auto& [singular, plural] : frenchWords().scales) {
      if (singular.empty()) continue;
      lastWords.push_back(singular);
      lastWords.push_back(plural);
    }
    std::vector<Rule> endings;
    for (const auto& word : lastWords) {
      std::string ordinal;
      if (const auto found = irregular.find(word); found != irregular.end()) {
        ordinal = found->second;
      } else {
        ordinal = word;
        if (ordinal.back() == 's' && ordinal != frenchWord(3) && ordinal != frenchWord(2)) {
          ordinal.pop_back();
        }
        if (ordinal.back() == 'e') ordinal.pop_back();
        ordinal += "ième";
      }
      endings.push_back(cross(word, ordinal));
    }
    const auto earlier =
        concat({plus(charactersExcept(utf8Character(), oneOf({" ", "-"}))), oneOf({" ", "-"})});
    return compact(concat({star(earlier), alternatives(std::move(endings))}));
  }();
  return ordinal;
}

Rule frenchDigits() {
  std::vector<Rule> digits;
  for (int digit = 0; digit <= 9; ++digit) {
    digits.push_back(cross(frenchDigitText(digit), frenchWord(digit)));
  }
  const auto digit = alternatives(std::move(digits));
  return concat({digit, star(concat({insert(" "), digit}))});
}

Rule frenchFeminineOf(const Rule& cardinal) {
  const auto anyText = star(utf8Character());
  const auto before = optionally(concat({anyText, oneOf({" ", "-"})}));
  return compose(cardinal, alternatives({concat({before, cross("un", "une")}),
                                         textsExcept(anyText, concat({before, accept("un")}))}));
}

Rule frenchDecimalDigits() {
  // Read as a number, a decimal of more digits would sound like a long integer.
  constexpr int kLongestDecimalNumber = 3;
  const auto digit = byteRange('0', '9');
  const auto zero = [] { return cross("0", frenchWord(0)); };
  std::vector<Rule> forms;
  for (int length = 1; length <= kLongestDecimalNumber; ++length) {
    for (int zeros = 0; zeros <= length; ++zeros) {
      std::vector<Rule> parts;
      for (int i = 0; i < zeros; ++i) {
        if (i > 0) parts.push_back(insert(" "));
        parts.push_back(zero());
      }
      if (zeros < length) {
        if (zeros > 0) parts.push_back(insert(" "));
        std::vector<Rule> rest = {byteRange('1', '9')};
        for (int i = zeros + 1; i < length; ++i) rest.push_back(digit);
        parts.push_back(compose(concat(std::move(rest)), frenchCardinal()));
      }
      forms.push_back(concat(std::move(parts)));
    }
  }
  std::vector<Rule> longer(kLongestDecimalNumber + 1, digit);
  longer.push_back(star(digit));
  forms.push_back(compose(concat(std::move(longer)), frenchDigits()));
  return alternatives(std::move(forms));
}

Rule frenchSpokenWords() {
  return plus(charactersExcept(utf8Character(), oneOf({"\"", "\t", "\n"})));
}

}  // namespace textnorm::grammars
