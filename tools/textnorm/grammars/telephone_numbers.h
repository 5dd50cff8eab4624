#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "tools/textnorm/grammars/rules.h"

namespace textnorm::grammars {

// How a language says a telephone number: its digits, its word for the plus sign of an
// international number, and what it writes between two groups of digits (a pause).
struct TelephoneWords {
  std::array<std::string, 10> digits;
  std::string plus;
  std::string pause;
};

// The words of a language's "telephone" list (resources/grammars/<language>/telephone.tsv):
// "plus" and "pause" entries, and its digits by the keys "0" to "9".
TelephoneWords readTelephoneWords(std::string_view language);
// The shapes of the list's "shape" entries.
std::vector<std::string> readTelephoneShapes(std::string_view language);

// Telephone numbers written in one of `shapes`, read digit by digit and group by group. In a
// shape "d" stands for any digit and another digit for itself, both read; "+" for the plus sign
// of an international number; and every other character for itself, parting two groups and
// said as the pause: "ddd-ddd-dddd" reads "555-123-4567" as five five five, one two three, four
// five six seven; "(ddd) ddd-dddd" reads "(555) 123-4567" the same.
Rule telephoneNumbers(const std::vector<std::string>& shapes, const TelephoneWords& words);

// Any number written with a plus sign, one to three digits of a country code and two to six
// groups of one to five digits, parted by a space, a hyphen or a full stop ("+44 20 7946 0958",
// "+1-555-123-4567"): the plus sign is found in no other number.
Rule internationalTelephoneNumbers(const TelephoneWords& words);

}  // namespace textnorm::grammars
