#pragma once

#include <string>

namespace corvane {

// The shortest decimal text that reads back as the same value, with ".0" after a whole number
// ("11.0", "0.85", "1e-05"), independent of the locale.
std::string roundTripText(double value);
std::string roundTripText(float value);

}  // namespace corvane
