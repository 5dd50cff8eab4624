#pragma once

#include <string_view>

#include "tools/textnorm/grammars/rules.h"

namespace textnorm::grammars {

// Written forms with a reading of their own, which no rule would give them ("24/7" twenty four
// seven, not a fraction): a language's "fixed_readings" list (resources/grammars/<language>/
// fixed_readings.tsv), the form, tab, its words.
Rule fixedReadings(std::string_view language);

}  // namespace textnorm::grammars
