#pragma once

#include <vector>

#include "tools/textnorm/grammars/language.h"
#include "tools/textnorm/grammars/rules.h"

namespace textnorm::grammars {

// The French classes whose tokens are written spoken: ranges ("3-5" trois à cinq, "9h-17h" neuf
// heures à dix-sept heures, with `spokenTime` reading the clock times at their ends), telephone
// numbers in pairs ("01 23 45 67 89" zéro un, vingt-trois, ...), measures ("1 km" un kilomètre,
// "1,5 km" un virgule cinq kilomètre, "1 t" une tonne, "-5 °C" moins cinq degrés Celsius), counts
// of feminine nouns ("21 personnes" vingt-et-une personnes), Roman numerals ("Louis XIV" Louis
// quatorze, "François Ier" François premier, "XXIe siècle" vingt-et-unième siècle, "chapitre IV"
// chapitre quatre), e-mail and web addresses and fixed readings ("24h/24").
std::vector<TokenClass> frenchSpokenClasses(const Rule& spokenTime);

}  // namespace textnorm::grammars
