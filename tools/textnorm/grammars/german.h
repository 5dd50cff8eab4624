#pragma once

#include "tools/textnorm/grammars/language.h"

namespace textnorm::grammars {

// German: numbers in digits are read with the words of resources/grammars/de, dates with their
// day as an ordinal ("3. Mai" dritten Mai); no ASCII digit reaches the spoken text.
LanguageRules germanRules();

}  // namespace textnorm::grammars
