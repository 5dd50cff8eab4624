#pragma once

#include <string>
#include <string_view>

namespace corvane {

// The text with every run of decimal digits written out in words of the language (ICU's
// spell-out rules for `locale`, such as "es" or "fr"): the front ends' tokenizers drop digits,
// so a number the normalizer left would otherwise vanish unspoken. A run too long for one number
// is read digit by digit.
std::string spellOutDigitRuns(std::string_view text, const char* locale);

}  // namespace corvane
