#pragma once

#include "tools/textnorm/grammars/rules.h"

namespace textnorm::grammars {

// "$5", "€2.50", "£0.01": the money group as the classifier writes it, currency first
// (`currencyFirst`), or with its entries in the order the verbalizer reads them, the order the
// driver's search reaches.
Rule englishMoneyGroup(bool currencyFirst);
// "five dollars", "one euro fifty cents", "one penny", "three point one four one dollars".
Rule englishMoneyReader();

}  // namespace textnorm::grammars
