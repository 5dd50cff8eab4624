#pragma once

#include "tools/textnorm/grammars/rules.h"

namespace textnorm::grammars {

// Digits to French words as the locale writes them ("vingt-et-un", "quatre-vingts", "deux cent
// mille"), up to 999 999 999 999 999 999, with or without a group separator before every
// three-digit group (a space, a no-break space, a narrow no-break space or a dot, not necessarily
// the same one throughout); no leading zero but for "0" itself.
Rule frenchCardinal();
// The values `first` to `last` (a small range), those below ten also with a leading zero.
Rule frenchNumberIn(int first, int last);
// What `cardinal` writes with a final "un" made "une", as before a feminine noun: "vingt-et-un"
// vingt-et-une, "cent un" cent une; "un million" keeps its "un".
Rule frenchFeminineOf(const Rule& cardinal);
// A cardinal's words to the masculine ordinal's: "vingt-et-un" to "vingt-et-unième".
Rule frenchOrdinalOfWords();
// Digits one by one: "007" is "zéro zéro sept".
Rule frenchDigits();
// The digits after a decimal comma as French says them: up to three as a number, each zero
// before it said ("14" quatorze, "05" zéro cinq, "125" cent vingt-cinq, "50" cinquante); more one
// by one ("14159" un quatre un cinq neuf).
Rule frenchDecimalDigits();
// Lower-case words, hyphens and spaces, as a verbalizer reads a field's value.
Rule frenchSpokenWords();

}  // namespace textnorm::grammars
