#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/textnorm/grammars/rules.h"
#include "tools/textnorm/grammars/word_lists.h"

namespace textnorm::grammars {

// What the Hindi readings below read their numbers with.
struct HindiNumberWords {
  const WordList& numbers;
  // Plain digits without a leading zero to their words: "1990" एक हज़ार नौ सौ नब्बे.
  Rule cardinal;
  // A signed number with or without decimals, grouped or not: "-3.5" ऋण तीन दशमलव पाँच.
  Rule quantity;
  // A clock time to its words: "10:00" दस बजे.
  Rule spokenTime;
  // Each currency's sign and its unit's words for more than one: "₹" रुपये.
  std::vector<std::pair<std::string, std::string>> currencies;
};

// A four-digit year from 1100 to 1999 in hundreds: "1990" उन्नीस सौ नब्बे, "1900" उन्नीस सौ.
Rule hindiYearInHundreds(const HindiNumberWords& words);

// The Hindi readings whose tokens are written spoken, each a name and its rule (on ASCII
// digits): telephone numbers ("98765 43210" नौ आठ सात छह पाँच, चार तीन दो एक शून्य), ranges ("3-5"
// तीन से पाँच), years in hundreds beside their words ("सन 1947", "1990 में"), amounts with scales
// ("₹5 करोड़" पाँच करोड़ रुपये), measures ("5 km" पाँच किलोमीटर, "30°C" तीस डिग्री सेल्सियस) and
// fixed readings.
std::vector<std::pair<std::string, Rule>> hindiDigitReadings(const HindiNumberWords& words);
// And those without digits: e-mail and web addresses, and Roman numerals after names and title
// words ("जॉर्ज V" जॉर्ज पंचम, "अध्याय IV" अध्याय चार).
std::vector<std::pair<std::string, Rule>> hindiWordReadings(const HindiNumberWords& words);

}  // namespace textnorm::grammars
