#include "tools/textnorm/grammars/english_numbers.h"

#include <array>
#include <string>
#include <string_view>

#include "tools/textnorm/grammars/number_patterns.h"

namespace textnorm::grammars {
namespace {

constexpr std::array<std::string_view, 10> kEnglishDigitWords = {
    "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
constexpr std::array<std::string_view, 10> kEnglishTeenWords = {
    "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
    "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
// Indexed by the tens digit; 0 and 1 have none.
constexpr std::array<std::string_view, 10> kEnglishTensWords = {
    "", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};
// Indexed by the number of three-digit groups that follow.
constexpr std::array<std::string_view, 6> kEnglishScaleWords = {
    "", " thousand", " million", " billion", " trillion", " quadrillion"};

std::string digitText(int digit) { return std::string(1, static_cast<char>('0' + digit)); }

Rule anyDigit() { return byteRange('0', '9'); }

// "1" to "9".
Rule unitWords() {
  std::vector<Rule> units;
  for (int digit = 1; digit <= 9; ++digit) {
    units.push_back(cross(digitText(digit), kEnglishDigitWords[digit]));
  }
  return alternatives(std::move(units));
}

// "10" to "99".
Rule twoDigitWords() {
  std::vector<Rule> numbers;
  for (int digit = 0; digit <= 9; ++digit) {
    numbers.push_back(cross("1" + digitText(digit), kEnglishTeenWords[digit]));
  }
  for (int tens = 2; tens <= 9; ++tens) {
    numbers.push_back(cross(digitText(tens) + "0", kEnglishTensWords[tens]));
    numbers.push_back(
        concat({cross(digitText(tens), std::string(kEnglishTensWords[tens]) + " "), unitWords()}));
  }
  return alternatives(std::move(numbers));
}

// "01" to "99".
Rule paddedTwoDigitWords() {
  return alternatives({concat({removing(accept("0")), unitWords()}), twoDigitWords()});
}

// "100" to "999".
Rule threeDigitWords() {
  return concat(
      {unitWords(), insert(" hundred"),
       alternatives({removing(accept("00")), concat({insert(" "), paddedTwoDigitWords()})})});
}

// "001" to "999".
Rule paddedThreeDigitWords() {
  return alternatives({concat({removing(accept("0")), paddedTwoDigitWords()}), threeDigitWords()});
}

// A cardinal of `following` three-digit groups after its leading one, `separator` between them.
Rule groupedCardinal(std::size_t following, std::string_view separator) {
  std::vector<Rule> parts;
  parts.push_back(alternatives({unitWords(), twoDigitWords(), threeDigitWords()}));
  parts.push_back(insert(kEnglishScaleWords[following]));
  for (std::size_t group = following; group-- > 0;) {
    parts.push_back(removing(accept(separator)));
    parts.push_back(alternatives(
        {removing(accept("000")),
         concat({insert(" "), paddedThreeDigitWords(), insert(kEnglishScaleWords[group])})}));
  }
  return concat(std::move(parts));
}

// The texts a cardinal reads followed by the ordinal suffix its last digits take.
Rule ordinalDigitsWithAgreeingSuffix() {
  const auto digitOrComma = [] { return alternatives({anyDigit(), accept(",")}); };
  const auto notTeen = [&](std::string_view lastDigit) {
    return concat({optionally(concat(
                       {star(digitOrComma()), alternatives({accept("0"), byteRange('2', '9')})})),
                   accept(lastDigit)});
  };
  return alternatives({
      concat({notTeen("1"), accept("st")}),
      concat({notTeen("2"), accept("nd")}),
      concat({notTeen("3"), accept("rd")}),
      concat({star(digitOrComma()),
              alternatives({accept("0"), byteRange('4', '9'), concat({accept("1"), anyDigit()})}),
              accept("th")}),
  });
}

Rule ordinalOfWordsForms() {
  static constexpr std::pair<std::string_view, std::string_view> kIrregular[] = {
      {"one", "first"},    {"two", "second"}, {"three", "third"},   {"five", "fifth"},
      {"eight", "eighth"}, {"nine", "ninth"}, {"twelve", "twelfth"}};
  std::vector<Rule> lastWords;
  for (const auto& [cardinal, ordinal] : kIrregular) lastWords.push_back(cross(cardinal, ordinal));
  for (const auto& words : {kEnglishDigitWords, kEnglishTeenWords, kEnglishTensWords}) {
    for (const auto word : words) {
      if (word.empty()) continue;
      bool irregular = false;
      for (const auto& entry : kIrregular) irregular = irregular || entry.first == word;
      if (irregular) continue;
      if (word.back() == 'y') {
        lastWords.push_back(cross(word, std::string(word.substr(0, word.size() - 1)) + "ieth"));
      } else {
        lastWords.push_back(cross(word, std::string(word) + "th"));
      }
    }
  }
  for (const auto scale : kEnglishScaleWords) {
    if (scale.empty()) continue;
    const auto word = scale.substr(1);
    lastWords.push_back(cross(word, std::string(word) + "th"));
  }
  lastWords.push_back(cross("hundred", "hundredth"));
  const auto earlierWord = concat({plus(byteRange('a', 'z')), accept(" ")});
  return concat({star(earlierWord), alternatives(std::move(lastWords))});
}

Rule cardinalForms() {
  std::vector<Rule> forms;
  forms.push_back(cross("0", "zero"));
  for (std::size_t following = 0; following < kEnglishScaleWords.size(); ++following) {
    forms.push_back(groupedCardinal(following, ""));
    if (following > 0) forms.push_back(groupedCardinal(following, ","));
  }
  return alternatives(std::move(forms));
}

}  // namespace

Rule optionally(Rule rule) { return alternatives({accept({}), std::move(rule)}); }

// The number rules are built once: every class composes with them, and each composition
// compacts its operands afresh.
Rule englishCardinal() {
  static const Rule cardinal = minimalPairs(cardinalForms());
  return cardinal;
}

Rule englishOrdinalOfWords() {
  static const Rule ordinalOfWords = compact(ordinalOfWordsForms());
  return ordinalOfWords;
}

Rule englishOrdinal() {
  static const Rule ordinal = [] {
    const auto cardinalThenSuffix =
        concat({englishCardinal(), removing(oneOf({"st", "nd", "rd", "th"}))});
    return compact(compose(compose(ordinalDigitsWithAgreeingSuffix(), cardinalThenSuffix),
                           englishOrdinalOfWords()));
  }();
  return ordinal;
}

Rule englishCardinalUpTo(int digits) {
  return compose(alternatives({accept("0"), plainOrGrouped(",", digits)}), englishCardinal());
}

Rule englishNumberIn(int first, int last) {
  std::vector<Rule> written;
  for (int value = first; value <= last; ++value) {
    const auto digits = std::to_string(value);
    written.push_back(accept(digits));
    if (value < 10) written.push_back(accept("0" + digits));
  }
  return compose(alternatives(std::move(written)),
                 concat({optionally(removing(accept("0"))), englishCardinal()}));
}

Rule englishYear() {
  static const Rule year = [] {
    const auto pairWords = [](Rule secondDigit) {
      return compose(concat({byteRange('1', '9'), std::move(secondDigit)}), englishCardinal());
    };
    // 2001 to 2009 are "two thousand one"; other years ending in 01 to 09 say "oh".
    const auto pairButTwenty = compose(
        textsExcept(concat({byteRange('1', '9'), anyDigit()}), accept("20")), englishCardinal());
    return compact(alternatives({
        concat({cross("200", "two thousand "), unitWords()}),
        concat({pairButTwenty, cross("0", " oh "), unitWords()}),
        concat({pairWords(anyDigit()), insert(" "), pairWords(anyDigit())}),
        concat({pairWords(byteRange('1', '9')), cross("00", " hundred")}),
        concat({unitWords(), cross("000", " thousand")}),
    }));
  }();
  return year;
}

Rule englishShortYear() {
  return alternatives({compose(concat({accept("0"), anyDigit()}), englishDigits()),
                       compose(concat({byteRange('1', '9'), anyDigit()}), englishCardinal())});
}

Rule englishSpokenWords() { return plus(alternatives({byteRange('a', 'z'), accept(" ")})); }

Rule englishDigits() {
  std::vector<Rule> digits;
  for (int digit = 0; digit <= 9; ++digit) {
    digits.push_back(cross(digitText(digit), kEnglishDigitWords[digit]));
  }
  const auto digit = alternatives(std::move(digits));
  return concat({digit, star(concat({insert(" "), digit}))});
}

}  // namespace textnorm::grammars
