#pragma once

#include "tools/textnorm/grammars/language.h"

namespace textnorm::grammars {

// French: cardinals, decimals, ordinals, fractions, percentages, dates, clock times and money
// written in digits are read as French speaks them; any other digit run digit by digit.
LanguageRules frenchRules();

}  // namespace textnorm::grammars
