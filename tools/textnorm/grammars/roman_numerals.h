#pragma once

#include <string>
#include <vector>

#include "tools/textnorm/grammars/rules.h"

namespace textnorm::grammars {

// Roman numerals in their usual form ("XIV", "MMXX"; not "XIIII"), from 1 to `largest` (at most
// 3999), to their values in digits: "XIV" to "14".
Rule romanNumeralDigits(int largest);

// Where a language reads a Roman numeral: after a name it counts a ruler or a pope ("Louis XIV"),
// after a title word a part, a war or a game ("Chapter IV", "World War II", "Super Bowl LVII").
struct RomanNumeralReadings {
  // The names: words a numeral may follow, said as written.
  Rule names;
  // A numeral's value in digits to what is said after a name: "14" the fourteenth.
  Rule afterName;
  // The title words, said as written.
  Rule titles;
  // A numeral's value in digits to what is said after a title: "4" four.
  Rule afterTitle;
};

// A word, a space and a Roman numeral, spoken: "Louis XIV" Louis the fourteenth, "Chapter IV"
// Chapter four. A numeral after a name has two letters or more, each I, V or X, so that
// neither the pronoun "I" ("Then I"), a single letter ("Malcolm X") nor a capital abbreviation
// ("Washington DC") reads as one; after a title word every numeral up to 3999 counts, though of
// single letters only I, V and X ("Class C" is no hundred).
Rule romanNumeralsAfterWords(const RomanNumeralReadings& readings);

// A numeral after a name in text written without spaces, to its value in digits: capitals of two
// letters or more ("VII") or numeral characters ("Ⅶ"), up to `largest` (at most 39).
Rule romanNumeralAfterNameWithoutSpaces(int largest);

// Where Mandarin and Japanese read a Roman numeral, as the cardinal their own numerals say:
// after the ordinal prefix ("第IV章" 第四章) and before a counter ("II世" 二世, "Ⅲ期" 三期); a
// numeral character anywhere ("Ⅱ" 二). Before a counter a numeral in capitals has two letters or
// is I: "V型" is V-shaped and "X线" an X-ray.
struct CharacterRomanReadings {
  // A value in digits to its cardinal's words: "4" 四.
  Rule cardinal;
  // The ordinal prefix, said as written: "第".
  std::string ordinalPrefix;
  // The counters, said as written: "世", "型", "章".
  std::vector<std::string> counters;
};
Rule romanNumeralsAmidCharacters(const CharacterRomanReadings& readings);

}  // namespace textnorm::grammars
