#pragma once

#include "tools/textnorm/grammars/rules.h"
#include "tools/textnorm/grammars/word_lists.h"

namespace textnorm::grammars {

// Hindi numerals from hi/numbers.tsv in the Indian system: the last three digits, then pairs
// counted in हज़ार, लाख, करोड़ and अरब, and up to five digits counting खरब ("123456789" बारह
// करोड़ चौंतीस लाख छप्पन हज़ार सात सौ नवासी). Natural numbers of up to sixteen ASCII digits
// without a leading zero.
Rule hindiCardinal(const WordList& numbers);
// Digits one by one, a space between them: "007" is शून्य शून्य सात.
Rule hindiDigits(const WordList& numbers);
// One Devanagari digit to its ASCII digit, and an ASCII digit as it is.
Rule hindiDigitToAscii();
// One digit of either script.
Rule hindiDigitCharacter();

}  // namespace textnorm::grammars
