#pragma once

#include "tools/textnorm/grammars/rules.h"

namespace textnorm::grammars {

// Digits to Spanish words ("veintiuno", "ciento un mil", "dos millones", "mil millones"), up to
// 999.999.999.999.999.999, with or without a dot before every three-digit group; no leading zero
// but for "0" itself. Where `shortened`, a final "uno" becomes "un" and "veintiuno" "veintiún",
// as before a noun ("un euro", "veintiún euros").
Rule spanishCardinal(bool shortened = false);
// The same digits in the feminine form, as before a feminine noun: the last group below a
// thousand is feminine ("veintiuna", "ciento una", "doscientas", "mil una"), the counts of mil,
// millón and billón are not ("veintiún mil", "doscientos millones").
Rule spanishFeminineCardinal();
// What `cardinal` writes (the counting or the shortened words) in the feminine, as before a
// feminine noun: the last group below a thousand ("un" una, "veintiún" veintiuna, "doscientos"
// doscientas), not the counts of mil and millón.
Rule spanishFeminineOf(const Rule& cardinal);
// The values `first` to `last` (a small range), those below ten also with a leading zero.
Rule spanishNumberIn(int first, int last);
// "1" to "999" to the masculine ordinal: "vigésimo primero".
Rule spanishOrdinal();
// Digits one by one: "007" is "cero cero siete".
Rule spanishDigits();
// Lower-case words and spaces, as a verbalizer reads a field's value.
Rule spanishSpokenWords();

}  // namespace textnorm::grammars
