#include "tools/textnorm/grammars/japanese_numbers.h"

#include <array>
#include <string>

#include "tools/textnorm/grammars/number_patterns.h"

namespace textnorm::grammars {
namespace {

constexpr int kJapaneseCardinalDigits = 16;

class JapaneseReader {
 public:
  explicit JapaneseReader(const WordList& numbers) {
    for (int digit = 0; digit <= 9; ++digit) digits_[digit] = numbers.at(std::to_string(digit));
    positions_ = {"", numbers.at("10"), numbers.at("100"), numbers.at("1000")};
    groups_ = {"", numbers.at("10000"), numbers.at("100000000"), numbers.at("1000000000000")};
  }

  const std::array<std::string, 10>& digits() const { return digits_; }

  Rule cardinal() const {
    std::vector<Rule> forms{cross("0", digits_[0])};
    for (int length = 1; length <= kJapaneseCardinalDigits; ++length) {
      const int leading = (length - 1) % 4 + 1;
      const int following = (length - 1) / 4;
      std::vector<Rule> parts{nonzeroAt(leading - 1), digitsBelow(leading - 1),
                              insert(groups_[following])};
      for (int group = following - 1; group >= 0; --group) {
        parts.push_back(alternatives(
            {removing(accept("0000")), concat({nonzeroGroup(), insert(groups_[group])})}));
      }
      forms.push_back(concat(std::move(parts)));
    }
    return alternatives(std::move(forms));
  }

 private:
  // A digit 1 to 9 at `position` in its group (0 ones ... 3 thousands); 十, 百 and 千 alone
  // are one of them.
  Rule nonzeroAt(int position) const {
    std::vector<Rule> forms;
    for (int digit = 1; digit <= 9; ++digit) {
      const auto count = digit == 1 && position > 0 ? std::string() : digits_[digit];
      forms.push_back(cross(std::to_string(digit), count + positions_[position]));
    }
    return alternatives(std::move(forms));
  }

  // The digits below `position`; a zero says nothing.
  Rule digitsBelow(int position) const {
    std::vector<Rule> parts;
    for (int below = position - 1; below >= 0; --below) {
      parts.push_back(alternatives({removing(accept("0")), nonzeroAt(below)}));
    }
    return concat(std::move(parts));
  }

  // Four digits, not all zeros.
  Rule nonzeroGroup() const {
    std::vector<Rule> forms;
    for (int first = 3; first >= 0; --first) {
      forms.push_back(concat(
          {removing(accept(std::string(3 - first, '0'))), nonzeroAt(first), digitsBelow(first)}));
    }
    return alternatives(std::move(forms));
  }

  std::array<std::string, 10> digits_;
  std::array<std::string, 4> positions_;
  std::array<std::string, 4> groups_;
};

}  // namespace

Rule japaneseCardinal(const WordList& numbers) {
  return functionalCompact(JapaneseReader(numbers).cardinal());
}

Rule japaneseDigits(const WordList& numbers) {
  return digitByDigit(JapaneseReader(numbers).digits(), "");
}

}  // namespace textnorm::grammars
