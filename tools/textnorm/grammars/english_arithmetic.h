#pragma once

#include "tools/textnorm/grammars/rules.h"

namespace textnorm::grammars {

// Sums written between numbers, said with the operators' words: "2 + 2 = 4" two plus two equals
// four, "6×7" six times seven, "10 ÷ 2" ten divided by two. `operand` reads a number and writes
// its words. A hyphen between spaced numbers is a minus sign only in an equation ("3 - 1 = 2"):
// elsewhere "10 - 15" is a range.
Rule englishArithmetic(const Rule& operand);

// A number followed by a plus sign, as a lower bound is written: "18+" eighteen plus.
Rule englishLowerBounds(const Rule& operand);

}  // namespace textnorm::grammars
