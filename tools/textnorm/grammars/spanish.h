#pragma once

#include "tools/textnorm/grammars/language.h"

namespace textnorm::grammars {

// Spanish: cardinals, decimals, ordinals, fractions, percentages, dates, clock times and money
// written in digits are read as Spanish speaks them; any other digit run digit by digit.
LanguageRules spanishRules();

}  // namespace textnorm::grammars
