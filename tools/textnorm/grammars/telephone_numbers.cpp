#include "tools/textnorm/grammars/telephone_numbers.h"

#include "tools/textnorm/grammars/checks.h"
#include "tools/textnorm/grammars/english_numbers.h"  // optionally
#include "tools/textnorm/grammars/word_lists.h"

namespace textnorm::grammars {
namespace {

constexpr int kLongestCountryCode = 3;
constexpr int kLongestGroup = 5;
constexpr int kFewestGroups = 2;
constexpr int kMostGroups = 6;

Rule digitSaid(const TelephoneWords& words, char digit) {
  return cross(std::string(1, digit), words.digits[static_cast<std::size_t>(digit - '0')]);
}

Rule anyDigitSaid(const TelephoneWords& words) {
  std::vector<Rule> digits;
  for (char digit = '0'; digit <= '9'; ++digit) digits.push_back(digitSaid(words, digit));
  return alternatives(std::move(digits));
}

// One to `most` digits, said one by one.
Rule groupSaid(const TelephoneWords& words, int most) {
  std::vector<Rule> lengths;
  auto group = anyDigitSaid(words);
  lengths.push_back(group);
  for (int length = 2; length <= most; ++length) {
    group = concat({group, insert(" "), anyDigitSaid(words)});
    lengths.push_back(group);
  }
  return alternatives(std::move(lengths));
}

std::string pauseOf(const TelephoneWords& words) { return words.pause + " "; }

Rule shapeSaid(const std::string& shape, const TelephoneWords& words) {
  std::vector<Rule> parts;
  bool inGroup = false;
  bool anyGroup = false;
  for (const char written : shape) {
    const bool digit = written == 'd' || (written >= '0' && written <= '9');
    if (digit) {
      if (inGroup) {
        parts.push_back(insert(" "));
      } else if (anyGroup) {
        parts.push_back(insert(pauseOf(words)));
      }
      parts.push_back(written == 'd' ? anyDigitSaid(words) : digitSaid(words, written));
      inGroup = anyGroup = true;
    } else if (written == '+') {
      parts.push_back(cross("+", words.plus + " "));
      inGroup = false;
    } else {
      parts.push_back(removing(accept(std::string(1, written))));
      inGroup = false;
    }
  }
  if (!anyGroup) throw GrammarRefused("the telephone shape \"" + shape + "\" has no digit");
  return concat(std::move(parts));
}

}  // namespace

TelephoneWords readTelephoneWords(std::string_view language) {
  const auto list = WordList::read(language, "telephone");
  TelephoneWords words;
  for (int digit = 0; digit <= 9; ++digit) {
    words.digits[static_cast<std::size_t>(digit)] = list.at(std::to_string(digit));
  }
  words.plus = list.at("plus");
  words.pause = list.at("pause");
  return words;
}

std::vector<std::string> readTelephoneShapes(std::string_view language) {
  std::vector<std::string> shapes;
  const auto list = WordList::read(language, "telephone");
  for (const auto& [key, shape] : list.entries()) {
    if (key == "shape") shapes.push_back(shape);
  }
  return shapes;
}

Rule telephoneNumbers(const std::vector<std::string>& shapes, const TelephoneWords& words) {
  std::vector<Rule> said;
  for (const auto& shape : shapes) said.push_back(shapeSaid(shape, words));
  return alternatives(std::move(said));
}

Rule internationalTelephoneNumbers(const TelephoneWords& words) {
  const auto parting = [&] {
    return concat({removing(oneOf({" ", "-", "."})), insert(pauseOf(words))});
  };
  std::vector<Rule> groups;
  auto followed = accept({});
  for (int count = 1; count <= kMostGroups; ++count) {
    followed = concat({followed, parting(), groupSaid(words, kLongestGroup)});
    if (count >= kFewestGroups) groups.push_back(followed);
  }
  return concat({cross("+", words.plus + " "), groupSaid(words, kLongestCountryCode),
                 alternatives(std::move(groups))});
}

}  // namespace textnorm::grammars
