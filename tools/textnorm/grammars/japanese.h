#pragma once

#include "tools/textnorm/grammars/language.h"

namespace textnorm::grammars {

// Japanese: numbers in digits are read in kanji numerals with the words of resources/grammars/ja;
// each character no class reads is a token of its own, and no ASCII digit reaches the spoken
// text.
LanguageRules japaneseRules();

}  // namespace textnorm::grammars
