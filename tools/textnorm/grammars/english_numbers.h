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
// Digits one by one: "007" is "zero zero seven".
Rule englishDigits();
// A cardinal's words to the ordinal's: "twenty one" to "twenty first".
Rule englishOrdinalOfWords();
// Either nothing or the rule.
Rule optionally(Rule rule);

}  // namespace textnorm::grammars
