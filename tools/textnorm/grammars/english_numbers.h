#pragma once

#include "tools/textnorm/grammars/rules.h"

namespace textnorm::grammars {

// Digits to English words, hyphens as spaces and without "and". Cardinals run up to
// 999,999,999,999,999,999 with or without "," between every three-digit group (never mixed),
// and have no leading zero but for "0" itself.
Rule englishCardinal();
// The same numbers with a written ordinal suffix that agrees with them ("21st", "12th"), read as
// ordinals ("twenty first").
Rule englishOrdinal();
// The cardinals of at most `digits` digits, plain or grouped by ",", and "0": where a number of a
// longer form has no place, a smaller rule ("$250 million", the ends of a range).
Rule englishCardinalUpTo(int digits);
// Digits one by one: "007" is "zero zero seven".
Rule englishDigits();
// A cardinal's words to the ordinal's: "twenty one" to "twenty first".
Rule englishOrdinalOfWords();
// Either nothing or the rule.
Rule optionally(Rule rule);
// The values `first` to `last` (a small range) written in digits, those below ten also with one
// leading zero ("05"), read as cardinals.
Rule englishNumberIn(int first, int last);
// A four-digit year as it is spoken: "nineteen ninety nine", "two thousand five", "nineteen oh
// five", "nineteen hundred", "two thousand".
Rule englishYear();
// A two-digit year: "twenty four", or digit by digit with a leading zero ("zero five").
Rule englishShortYear();
// Lower-case words and spaces, as a verbalizer reads a field's value.
Rule englishSpokenWords();

}  // namespace textnorm::grammars
