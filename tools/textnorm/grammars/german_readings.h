#pragma once

#include <vector>

#include "tools/textnorm/grammars/language.h"
#include "tools/textnorm/grammars/rules.h"
#include "tools/textnorm/grammars/word_lists.h"

namespace textnorm::grammars {

// What the German classes below read their numbers with.
struct GermanNumberWords {
  const WordList& numbers;
  const WordList& currencies;
  // A natural number, plain or grouped by dots, to its words ("1.234" eintausendzweihundert...).
  Rule number;
  // A signed number with or without decimals: "-3,5" minus drei Komma fünf.
  Rule quantity;
  // A clock time to its words: "10:00" zehn Uhr.
  Rule spokenTime;
  // A four-digit year: "1990" neunzehnhundertneunzig.
  Rule year;
  // "1" to "39" to the nominative ordinal after a ruler's name: "14" vierzehnte.
  Rule ordinal;
};

// The German classes whose tokens are written spoken: telephone numbers ("030 12345678" null
// drei null, eins zwei ...), ranges ("3-5" drei bis fünf), years after the words that go before
// them ("seit 1990"), decades ("80er" achtziger), measures ("1 km" ein Kilometer, "1 h" eine
// Stunde), "ein" agreeing with a noun ("für 1 Tag" für einen Tag), amounts with scales ("5 Mio. €"
// fünf Millionen Euro), Roman numerals ("Ludwig XIV." Ludwig der Vierzehnte, "Kapitel IV"
// Kapitel vier), scores ("3:1" drei zu eins), ordinals outside dates ("am 3. Tag" am dritten Tag,
// "Er wurde 2. im Rennen" Er wurde Zweiter im Rennen), e-mail and web addresses and fixed
// readings.
std::vector<TokenClass> germanSpokenClasses(const GermanNumberWords& words);

}  // namespace textnorm::grammars
