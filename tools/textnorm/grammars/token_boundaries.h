#pragma once

#include "tools/textnorm/grammars/rules.h"

namespace textnorm::grammars {

// Where the classifier of a language written with spaces may end one token and start the next,
// written as labels no byte has, for the classifier's frame to read.
constexpr int kTokenEndLabel = 1000;
// A hyphen between a word and a number ("COVID-19", "5-year"): a name token takes it in and says
// nothing for it, so it is never a minus sign nor a range.
constexpr int kSilentHyphenLabel = 1001;

// Copies text, writing a token end wherever a token may end and the silent hyphen for every
// hyphen between a word and a number. A token never ends inside a character, between two of
// `digits` (a digit run is one token, whichever class reads it: "24:00" is no "2" and a time), or
// between two characters of a word (wordCharacter: "Marching" holds no month); and no token
// right after a number starts with a minus sign ("3-5" is no three and minus five).
Rule tokenBoundaries(const Rule& digits);

// The silent hyphen, as a class reads it.
Rule silentHyphen();
// A character of a word: not white space, ASCII punctuation nor one of `digits`.
Rule wordCharacter(const Rule& digits);

}  // namespace textnorm::grammars
