#pragma once

#include "tools/textnorm/grammars/rules.h"

namespace textnorm::grammars {

// "2020-03-04", "3/4/2020", "15/01/2024", "March 4, 2020", "4 March 2020", "Jan. 5": the date
// group the classifier writes, its entries in a fixed order but for ISO dates, which are written
// year first; `asVerbalized` writes those in the order the verbalizer reads them.
Rule englishDateGroup(bool asVerbalized);
// "march fourth twenty twenty", "the fifteenth of january twenty twenty four".
Rule englishDateReader();

}  // namespace textnorm::grammars
