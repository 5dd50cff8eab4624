#pragma once

#include "tools/textnorm/grammars/rules.h"

namespace textnorm::grammars {

// "3/4/2020", "15/01/2024", "March 4, 2020", "4 March 2020", "Jan. 5": the date group the
// classifier writes, its entries in a fixed order.
Rule englishDateGroup();
// "march fourth twenty twenty", "the fifteenth of january twenty twenty four".
Rule englishDateReader();

// "2020-03-04": its year, month and day as written, in that order, or (`asVerbalized`) in the
// order the verbalizer reads them, month first.
Rule englishIsoDateGroup(bool asVerbalized);
// Those entries said month first: "march fourth twenty twenty".
Rule englishIsoDateReader();

}  // namespace textnorm::grammars
