#pragma once

#include "tools/textnorm/grammars/rules.h"
#include "tools/textnorm/grammars/word_lists.h"

namespace textnorm::grammars {

// German numerals from de/numbers.tsv. Natural numbers of up to eighteen digits without a
// leading zero: below a million one word ("1234" eintausendzweihundertvierunddreißig), the
// scales from Million on apart ("2000001" zwei Millionen eins); a final 1 is "eins".
Rule germanCardinal(const WordList& numbers);
// A four-digit year: from 1100 to 1999 in hundreds ("1990" neunzehnhundertneunzig), otherwise
// as the cardinal ("2020" zweitausendzwanzig).
Rule germanYear(const WordList& numbers);
// Digits one by one, a space between them: "007" is "null null sieben".
Rule germanDigits(const WordList& numbers);

}  // namespace textnorm::grammars
