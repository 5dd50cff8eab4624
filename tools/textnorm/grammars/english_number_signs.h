#pragma once

#include "tools/textnorm/grammars/rules.h"

namespace textnorm::grammars {

// A number after the sign or abbreviation of "number": "#1" number one, "No. 10" number ten.
Rule englishNumberSigns();

// A score out of a whole: "4.5/5" four point five out of five. Only a decimal before the slash
// marks a score; "3/5" stays a fraction.
Rule englishScores();

// A multiplier and a size in two dimensions, both written with "x": "3x" three times, "1.5x"
// one point five times; "2x4" two by four.
Rule englishTimesAndDimensions();

}  // namespace textnorm::grammars
