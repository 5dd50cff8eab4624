#pragma once

#include "tools/textnorm/grammars/language.h"

namespace textnorm::grammars {

// English: numbers in digits are read as the English rule classes read them, without "and"
// ("1,234" is "one thousand two hundred thirty four"); any digit run no class reads is spoken
// digit by digit, so no ASCII digit reaches the spoken text.
LanguageRules englishRules();

}  // namespace textnorm::grammars
