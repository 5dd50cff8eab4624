#pragma once

#include "tools/textnorm/grammars/language.h"

namespace textnorm::grammars {

// Hindi: numbers in ASCII or Devanagari digits are read in the Indian system with the words of
// resources/grammars/hi; no digit of either script reaches the spoken text.
LanguageRules hindiRules();

}  // namespace textnorm::grammars
