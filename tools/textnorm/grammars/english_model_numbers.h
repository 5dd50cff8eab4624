#pragma once

#include "tools/textnorm/grammars/rules.h"

namespace textnorm::grammars {

// Aircraft models and flight numbers, said in pairs as they are at airports: "Boeing 747" Boeing
// seven forty seven, "Airbus A380" Airbus A three eighty, "flight UA 123" flight U A one twenty
// three, "Flight 1549" Flight fifteen forty nine, "flight 707" flight seven oh seven.
Rule englishModelNumbers();

}  // namespace textnorm::grammars
