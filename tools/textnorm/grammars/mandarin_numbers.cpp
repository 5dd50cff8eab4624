#include "tools/textnorm/grammars/mandarin_numbers.h"

#include <array>
#include <string>

#include "tools/textnorm/grammars/number_patterns.h"

namespace textnorm::grammars {
namespace {

constexpr int kMandarinCardinalDigits = 16;

class MandarinReader {
 public:
  explicit MandarinReader(const WordList& numbers) {
    for (int digit = 0; digit <= 9; ++digit) digits_[digit] = numbers.at(std::to_string(digit));
    positions_ = {"", numbers.at("10"), numbers.at("100"), numbers.at("1000")};
    tenThousand_ = numbers.at("10000");
    hundredMillion_ = numbers.at("100000000");
  }

  const std::array<std::string, 10>& digits() const { return digits_; }

  Rule cardinal() const {
    std::vector<Rule> forms{cross("0", digits_[0])};
    for (int length = 1; length <= kMandarinCardinalDigits; ++length) {
      const int leading = (length - 1) % 4 + 1;
      const int following = (length - 1) / 4;
      forms.push_back(concat({leadingGroup(leading), insert(groupSuffix(following)),
                              followingGroups(following, false)}));
    }
    return alternatives(std::move(forms));
  }

 private:
  // The words after a group with `following` groups after it. Past 亿 the count of 亿 is itself
  // read in 万, so the group before 亿's is 万's again.
  std::string groupSuffix(int following) const {
    switch (following) {
      case 1:
      case 3:
        return tenThousand_;
      case 2:
        return hundredMillion_;
      default:
        return {};
    }
  }

  // A digit 1 to 9 at `position` in its group (0 ones ... 3 thousands).
  Rule digitAt(int position) const {
    std::vector<Rule> forms;
    for (int digit = 1; digit <= 9; ++digit) {
      forms.push_back(cross(std::to_string(digit), digits_[digit] + positions_[position]));
    }
    return alternatives(std::move(forms));
  }

  // The digits at `position` and below; a digit after skipped zeros is preceded by 零, zeros at
  // the end say nothing.
  Rule groupTail(int position, bool zeroSkipped) const {
    if (position < 0) return accept({});
    return alternatives({
        concat({removing(accept("0")), groupTail(position - 1, true)}),
        concat({zeroSkipped ? insert(digits_[0]) : accept({}), digitAt(position),
                groupTail(position - 1, false)}),
    });
  }

  // The same, not all zeros, after a 零 already said.
  Rule nonzeroTailAfterZero(int position) const {
    std::vector<Rule> forms{concat({digitAt(position), groupTail(position - 1, false)})};
    if (position > 0) {
      forms.push_back(concat({removing(accept("0")), nonzeroTailAfterZero(position - 1)}));
    }
    return alternatives(std::move(forms));
  }

  // The first group of a number, `length` digits; a number begins 十, not 一十.
  Rule leadingGroup(int length) const {
    auto first = digitAt(length - 1);
    if (length == 2) {
      std::vector<Rule> tens{cross("1", positions_[1])};
      for (int digit = 2; digit <= 9; ++digit) {
        tens.push_back(cross(std::to_string(digit), digits_[digit] + positions_[1]));
      }
      first = alternatives(std::move(tens));
    }
    return concat({std::move(first), groupTail(length - 2, false)});
  }

  // `count` four-digit groups after a group already read; `zeroSkipped` when a whole group of
  // zeros came last, so that the next digit said is preceded by 零.
  Rule followingGroups(int count, bool zeroSkipped) const {
    if (count == 0) return accept({});
    const auto suffix = insert(groupSuffix(count - 1));
    // Zeros say nothing, but 亿 is said whatever follows: its count came before.
    const auto zeroGroupSuffix = count - 1 == 2 ? insert(hundredMillion_) : accept({});
    return alternatives({
        concat({removing(accept("0000")), zeroGroupSuffix, followingGroups(count - 1, true)}),
        concat({zeroSkipped ? insert(digits_[0]) : accept({}), digitAt(3), groupTail(2, false),
                suffix, followingGroups(count - 1, false)}),
        concat({removing(accept("0")), insert(digits_[0]), nonzeroTailAfterZero(2), suffix,
                followingGroups(count - 1, false)}),
    });
  }

  std::array<std::string, 10> digits_;
  std::array<std::string, 4> positions_;
  std::string tenThousand_;
  std::string hundredMillion_;
};

}  // namespace

Rule mandarinCardinal(const WordList& numbers) {
  return functionalCompact(MandarinReader(numbers).cardinal());
}

Rule mandarinDigits(const WordList& numbers) {
  return digitByDigit(MandarinReader(numbers).digits(), "");
}

}  // namespace textnorm::grammars
