#pragma once

#include <vector>

#include "tools/textnorm/grammars/language.h"

namespace textnorm::grammars {

// The rules of the seven languages, in the order "en", "zh", "ja", "fr", "es", "de", "hi".
std::vector<LanguageRules> allLanguageRules();

}  // namespace textnorm::grammars
