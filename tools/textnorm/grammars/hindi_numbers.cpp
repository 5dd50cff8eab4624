#include "tools/textnorm/grammars/hindi_numbers.h"

#include <array>
#include <string>

#include "tools/textnorm/grammars/number_patterns.h"

namespace textnorm::grammars {
namespace {

// The scales counted in pairs of digits above the last three.
constexpr std::array<const char*, 4> kHindiPairScales = {"1000", "100000", "10000000",
                                                         "1000000000"};

class HindiReader {
 public:
  explicit HindiReader(const WordList& numbers) : numbers_(numbers) {}

  Rule cardinal() const {
    std::vector<Rule> forms{cross("0", numbers_.at("0")), belowThousand()};
    // A leading pair or single digit counting one of the pair scales.
    for (std::size_t scale = 0; scale < kHindiPairScales.size(); ++scale) {
      forms.push_back(concat({oneOrTwoDigits(), insert(" " + numbers_.at(kHindiPairScales[scale])),
                              pairsBelow(scale), lastThree()}));
    }
    // Above the pair scales, खरब counted by a number of up to five digits.
    forms.push_back(concat({countOfKharab(), insert(" " + numbers_.at("100000000000")),
                            pairsBelow(kHindiPairScales.size()), lastThree()}));
    return alternatives(std::move(forms));
  }

  Rule digits() const {
    std::array<std::string, 10> words;
    for (int digit = 0; digit <= 9; ++digit) words[digit] = numbers_.at(std::to_string(digit));
    return digitByDigit(words, " ");
  }

 private:
  std::string twoDigitText(int value) const {
    return (value < 10 ? "0" : "") + std::to_string(value);
  }

  // "1" to "99", no leading zero.
  Rule oneOrTwoDigits() const {
    std::vector<Rule> forms;
    for (int value = 1; value <= 99; ++value) {
      forms.push_back(cross(std::to_string(value), numbers_.at(std::to_string(value))));
    }
    return alternatives(std::move(forms));
  }

  // "01" to "99".
  Rule paddedPair() const {
    std::vector<Rule> forms;
    for (int value = 1; value <= 99; ++value) {
      forms.push_back(cross(twoDigitText(value), numbers_.at(std::to_string(value))));
    }
    return alternatives(std::move(forms));
  }

  Rule hundreds() const {
    std::vector<Rule> forms;
    for (int digit = 1; digit <= 9; ++digit) {
      forms.push_back(cross(std::to_string(digit),
                            numbers_.at(std::to_string(digit)) + " " + numbers_.at("100")));
    }
    return alternatives(std::move(forms));
  }

  // "1" to "999".
  Rule belowThousand() const {
    return alternatives(
        {oneOrTwoDigits(),
         concat({hundreds(),
                 alternatives({removing(accept("00")), concat({insert(" "), paddedPair()})})})});
  }

  // The last three digits after a scale: nothing for zeros.
  Rule lastThree() const {
    return alternatives({
        removing(accept("000")),
        concat({removing(accept("0")), insert(" "), paddedPair()}),
        concat({insert(" "), hundreds(),
                alternatives({removing(accept("00")), concat({insert(" "), paddedPair()})})}),
    });
  }

  // The pairs of the scales below `scale`, highest first.
  Rule pairsBelow(std::size_t scale) const {
    std::vector<Rule> parts;
    for (std::size_t below = scale; below-- > 0;) {
      parts.push_back(alternatives(
          {removing(accept("00")), concat({insert(" "), paddedPair(),
                                           insert(" " + numbers_.at(kHindiPairScales[below]))})}));
    }
    return concat(std::move(parts));
  }

  // 1 to 99999: "एक सौ" खरब, "दस हज़ार" खरब.
  Rule countOfKharab() const {
    return alternatives(
        {belowThousand(),
         concat({oneOrTwoDigits(), insert(" " + numbers_.at("1000")), lastThree()})});
  }

  const WordList& numbers_;
};

}  // namespace

Rule hindiCardinal(const WordList& numbers) {
  return functionalCompact(HindiReader(numbers).cardinal());
}

Rule hindiDigits(const WordList& numbers) { return HindiReader(numbers).digits(); }

namespace {

// U+0966 DEVANAGARI DIGIT ZERO onwards: E0 A5 A6 ...
std::string devanagariDigit(int digit) {
  return std::string{'\xE0', '\xA5', static_cast<char>(0xA6 + digit)};
}

}  // namespace

Rule hindiDigitToAscii() {
  std::vector<Rule> digits{digitCharacter()};
  for (int digit = 0; digit <= 9; ++digit) {
    digits.push_back(cross(devanagariDigit(digit), std::string(1, static_cast<char>('0' + digit))));
  }
  return alternatives(std::move(digits));
}

Rule hindiDigitCharacter() {
  std::vector<Rule> digits{digitCharacter()};
  for (int digit = 0; digit <= 9; ++digit) digits.push_back(accept(devanagariDigit(digit)));
  return compact(alternatives(std::move(digits)));
}

}  // namespace textnorm::grammars
