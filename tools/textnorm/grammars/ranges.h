#pragma once

#include <string>
#include <string_view>

#include "tools/textnorm/grammars/rules.h"

namespace textnorm::grammars {

// A range: two ends joined by a hyphen ("3-5"), an en dash ("3–5", also with a space either
// side) or a tilde, said as the first end, `between` and the last end. `first` and `last` read
// the ends' texts and write their words; `between` holds the spaces the language puts around
// its word: " to " in English, "から" in Japanese. Never a subtraction: "3-5" is three to five.
Rule rangeOf(const Rule& first, const Rule& last, std::string_view between);

// A language's range word, the entry "to" of its "ranges" list (resources/grammars/<language>/
// ranges.tsv): "to" in English, "à" in French.
std::string readRangeWord(std::string_view language);

}  // namespace textnorm::grammars
