#pragma once

#include "tools/textnorm/grammars/rules.h"

namespace textnorm::grammars {

// A number from 1100 to 2099 after a word that goes before years (resources/grammars/en/
// year_words.tsv), said as a year: "In 2020" In twenty twenty, "the 1984 Olympics" the nineteen
// eighty four Olympics. A bare four-digit number stays a cardinal.
Rule englishYearsAfterWords();
// A quarter, a half or a fiscal year before the year it belongs to: "Q3 2021" Q three twenty twenty
// one, "H1 2023" H one twenty twenty three, "FY2024" F Y twenty twenty four.
Rule englishPeriodsOfYears();
// "1990s" nineteen nineties, "1900s" nineteen hundreds, "2000s" two thousands, "'90s", "90s" and
// "60's" nineties, sixties.
Rule englishDecades();
// From 1100 to 2099, read as a year.
Rule englishYearsAsSaid();
// "1990-95", "2004-05": the second end of a range of years written with two digits, said as
// the year's last two: ninety five, oh five.
Rule englishShortYearEnd();

}  // namespace textnorm::grammars
