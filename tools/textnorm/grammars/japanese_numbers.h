#pragma once

#include "tools/textnorm/grammars/rules.h"
#include "tools/textnorm/grammars/word_lists.h"

namespace textnorm::grammars {

// Japanese numerals from ja/numbers.tsv. Natural numbers of up to sixteen digits without a
// leading zero, counted in 万, 億 and 兆; zeros are not said and 十, 百 and 千 take no 一:
// "1111" is 千百十一, "10001" 一万一, "2020" 二千二十.
Rule japaneseCardinal(const WordList& numbers);
// Digits one by one: "007" is 零零七.
Rule japaneseDigits(const WordList& numbers);

}  // namespace textnorm::grammars
