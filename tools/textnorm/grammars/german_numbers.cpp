#include "tools/textnorm/grammars/german_numbers.h"

#include <array>
#include <string>
#include <string_view>

#include "tools/textnorm/grammars/number_patterns.h"

namespace textnorm::grammars {
namespace {

// Groups of three digits above the first: tausend, then the scales said apart.
constexpr int kGermanFollowingGroups = 5;
constexpr std::array<const char*, kGermanFollowingGroups + 1> kGermanScaleKeys = {
    "", "", "10^6", "10^9", "10^12", "10^15"};

class GermanReader {
 public:
  explicit GermanReader(const WordList& numbers) : numbers_(numbers) {}

  Rule cardinal() const {
    std::vector<Rule> forms{cross("0", numbers_.at("0"))};
    for (int following = 0; following <= kGermanFollowingGroups; ++following) {
      forms.push_back(withGroupsAfter(following));
    }
    return alternatives(std::move(forms));
  }

  Rule year() const {
    std::vector<Rule> hundreds;
    for (int century = 11; century <= 19; ++century) {
      hundreds.push_back(cross(std::to_string(century), numbers_.at(std::to_string(century))));
    }
    return alternatives(
        {concat({alternatives(std::move(hundreds)), insert(numbers_.at("100")),
                 alternatives({removing(accept("00")), padded2(finalOne())})}),
         compose(
             alternatives({concat({accept("1"), accept("0"), digitCharacter(), digitCharacter()}),
                           concat({byteRange('2', '9'), digitCharacter(), digitCharacter(),
                                   digitCharacter()})}),
             cardinal())});
  }

  Rule digits() const {
    std::array<std::string, 10> words;
    for (int digit = 0; digit <= 9; ++digit) words[digit] = numbers_.at(std::to_string(digit));
    return digitByDigit(words, " ");
  }

 private:
  // A digit 1 to 9; a 1 is `one` where it ends a count: "eins" at the end of a number, "ein"
  // before more of it, "eine" before Millionen.
  std::string unitWords(int digit, const std::string& one) const {
    if (digit == 1) return one;
    return numbers_.at(std::to_string(digit));
  }
  std::string finalOne() const { return numbers_.at("1"); }
  std::string joinedOne() const { return numbers_.at("1 joined"); }
  std::string scaleOne() const { return numbers_.at("1 counting a scale"); }

  Rule unit(const std::string& one) const {
    std::vector<Rule> forms;
    for (int digit = 1; digit <= 9; ++digit) {
      forms.push_back(cross(std::to_string(digit), unitWords(digit, one)));
    }
    return alternatives(std::move(forms));
  }

  // "10" to "99": einundzwanzig.
  Rule twoDigits() const {
    std::vector<Rule> forms;
    for (int teen = 10; teen <= 19; ++teen) {
      forms.push_back(cross(std::to_string(teen), numbers_.at(std::to_string(teen))));
    }
    for (int tens = 2; tens <= 9; ++tens) {
      const auto tensWords = numbers_.at(std::to_string(tens * 10));
      forms.push_back(cross(std::to_string(tens) + "0", tensWords));
      for (int digit = 1; digit <= 9; ++digit) {
        forms.push_back(cross(std::to_string(tens * 10 + digit),
                              unitWords(digit, joinedOne()) + numbers_.at("and") + tensWords));
      }
    }
    return alternatives(std::move(forms));
  }

  // "01" to "99".
  Rule padded2(const std::string& one) const {
    return alternatives({concat({removing(accept("0")), unit(one)}), twoDigits()});
  }

  // "100" to "999": einhundert...
  Rule threeDigits(const std::string& one) const {
    return concat({unit(joinedOne()), insert(numbers_.at("100")),
                   alternatives({removing(accept("00")), padded2(one)})});
  }

  // "1" to "999", no leading zero.
  Rule leading(const std::string& one) const {
    return alternatives({unit(one), twoDigits(), threeDigits(one)});
  }

  // "001" to "999".
  Rule padded3(const std::string& one) const {
    return alternatives({concat({removing(accept("0")), padded2(one)}), threeDigits(one)});
  }

  // A count of a scale said apart: "eine Million" (`oneDigits` being its 1), "zwei Millionen",
  // "einhunderteine Millionen".
  Rule scaleCount(const Rule& count, int group, std::string_view oneDigits) const {
    const std::string key = kGermanScaleKeys[group];
    std::vector<Rule> forms{concat({count, insert(" " + numbers_.at(key))})};
    if (!oneDigits.empty()) forms.push_back(cross(oneDigits, numbers_.at(key + " one")));
    return alternatives(std::move(forms));
  }

  // A count of 2 to 999 before a scale, no leading zero.
  Rule countAboveOne() const {
    return alternatives({unitAboveOne(), twoDigits(), threeDigits(scaleOne())});
  }
  Rule unitAboveOne() const {
    std::vector<Rule> forms;
    for (int digit = 2; digit <= 9; ++digit) {
      forms.push_back(cross(std::to_string(digit), numbers_.at(std::to_string(digit))));
    }
    return alternatives(std::move(forms));
  }

  // The part below a million after a scale: nothing for zeros, else one word after a space.
  Rule belowMillionAfterScale() const {
    return alternatives({
        removing(accept("000000")),
        concat({insert(" "), removing(accept("000")), padded3(finalOne())}),
        concat({insert(" "), padded3(joinedOne()), insert(numbers_.at("1000")),
                alternatives({removing(accept("000")), padded3(finalOne())})}),
    });
  }

  Rule withGroupsAfter(int following) const {
    if (following == 0) return leading(finalOne());
    if (following == 1) {
      return concat({leading(joinedOne()), insert(numbers_.at("1000")),
                     alternatives({removing(accept("000")), padded3(finalOne())})});
    }
    std::vector<Rule> parts{scaleCount(countAboveOne(), following, "1")};
    for (int group = following - 1; group >= 2; --group) {
      const auto padded =
          alternatives({concat({removing(accept("00")), unitAboveOne()}),
                        concat({removing(accept("0")), twoDigits()}), threeDigits(scaleOne())});
      parts.push_back(alternatives(
          {removing(accept("000")), concat({insert(" "), scaleCount(padded, group, "001")})}));
    }
    parts.push_back(belowMillionAfterScale());
    return concat(std::move(parts));
  }

  const WordList& numbers_;
};

}  // namespace

Rule germanCardinal(const WordList& numbers) {
  return functionalCompact(GermanReader(numbers).cardinal());
}

Rule germanYear(const WordList& numbers) { return functionalCompact(GermanReader(numbers).year()); }

Rule germanDigits(const WordList& numbers) { return GermanReader(numbers).digits(); }

}  // namespace textnorm::grammars
