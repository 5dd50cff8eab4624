#pragma once

#include "tools/textnorm/grammars/language.h"

namespace textnorm::grammars {

// Mandarin: numbers in digits are read in Han numerals with the words of resources/grammars/zh;
// each character no class reads is a token of its own, and no ASCII digit reaches the spoken
// text.
LanguageRules mandarinRules();

}  // namespace textnorm::grammars
