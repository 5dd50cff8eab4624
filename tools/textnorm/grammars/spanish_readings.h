#pragma once

#include <vector>

#include "tools/textnorm/grammars/language.h"
#include "tools/textnorm/grammars/rules.h"

namespace textnorm::grammars {

// The hour of a clock time, feminine as in "la una": "1" and "01" una, "21" veintiuna, "14"
// catorce.
Rule spanishHourWords();
// Its minutes after the colon, "00" excepted: "05" cinco, "30" treinta.
Rule spanishMinuteWords();

// The Spanish classes whose tokens are written spoken: telephone numbers ("912 345 678" nueve
// uno dos, tres cuatro cinco, seis siete ocho), ranges ("3-5" tres a cinco), measures ("21 km"
// veintiún kilómetros, "1 h" una hora, "-5 °C" menos cinco grados Celsius), decades ("los 80s" los
// ochenta), Roman numerals after names and title words ("Felipe II" Felipe segundo, "siglo XXI"
// siglo veintiuno), ordinals shortened before a masculine noun ("1º piso" primer piso), e-mail
// and web addresses and fixed readings ("24/7").
std::vector<TokenClass> spanishSpokenClasses();

}  // namespace textnorm::grammars
