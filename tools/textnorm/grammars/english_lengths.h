#pragma once

#include "tools/textnorm/grammars/rules.h"

namespace textnorm::grammars {

// A length in feet and inches, as heights are written: "5'10"" and "5 ft 10 in" five feet ten
// inches, "6'1"" six feet one inch, "6'0"" six feet.
Rule englishFeetAndInches();

}  // namespace textnorm::grammars
