#pragma once

#include "tools/textnorm/grammars/rules.h"

namespace textnorm::grammars {

// A house number and its street (resources/grammars/en/streets.tsv), said as a house number is:
// "221 Baker Street" two twenty one Baker Street, "1600 Pennsylvania Avenue" sixteen hundred
// Pennsylvania Avenue, "305 Main St" three oh five Main Street, "221B" two twenty one B.
Rule englishStreetAddresses();

// A ZIP code after a state's abbreviation (resources/grammars/en/states.tsv), read digit by
// digit: "NY 10118" NY one zero one one eight, "CA 94103-1234" CA nine four one zero three, one
// two three four.
Rule englishZipCodes();

}  // namespace textnorm::grammars
