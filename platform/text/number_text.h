#pragma once

#include <string>

// Numbers as text for logs, files and protocols: '.' for the decimal point and no grouping,
// whatever locale the process adopted, exactly as printf writes them in the "C" locale.
namespace platform::text {

// printf's "%.*f": `decimals` digits after the point ("0.25" for 0.25 and 2 decimals).
std::string fixedPointText(double value, int decimals);

// printf's "%.*g": `digits` significant digits without trailing zeros, in exponent form when the
// exponent is below -4 or not below `digits` ("1e-06" for 0.000001 and 9 digits).
std::string significantDigitsText(double value, int digits);

}  // namespace platform::text
