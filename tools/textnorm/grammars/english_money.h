#pragma once

#include <string>
#include <vector>

#include "tools/textnorm/grammars/rules.h"

namespace textnorm::grammars {

// "$5", "€2.50", "£0.01": the money group as the classifier writes it, currency first
// (`currencyFirst`), or with its entries in the order the verbalizer reads them, the order the
// driver's search reaches.
Rule englishMoneyGroup(bool currencyFirst);
// "five dollars", "one euro fifty cents", "one penny", "three point one four one dollars".
Rule englishMoneyReader();
// "$5 million", "$5M", "£1.2bn", "€3k", spoken: five million dollars, one point two billion
// pounds, three thousand euros.
Rule englishScaledMoney();
// A currency's symbol and its words for one and for more: "$", dollar, dollars. Only the signs,
// not the codes: ranges of amounts are written with signs ("$5-10").
struct EnglishCurrencyWords {
  std::string symbol;
  std::string one;
  std::string several;
};
std::vector<EnglishCurrencyWords> englishCurrencySymbols();

}  // namespace textnorm::grammars
