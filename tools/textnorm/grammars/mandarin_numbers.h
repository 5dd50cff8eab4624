#pragma once

#include "tools/textnorm/grammars/rules.h"
#include "tools/textnorm/grammars/word_lists.h"

namespace textnorm::grammars {

// Mandarin numerals from zh/numbers.tsv. Natural numbers of up to sixteen digits without a
// leading zero, counted in 万 and 亿 (10^12 is 一万亿): "10" is 十, "110" 一百一十, "1001"
// 一千零一, "100001000" 一亿零一千.
Rule mandarinCardinal(const WordList& numbers);
// Digits one by one: "2020" is 二零二零.
Rule mandarinDigits(const WordList& numbers);

}  // namespace textnorm::grammars
