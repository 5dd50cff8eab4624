#pragma once

#include <charconv>
#include <concepts>
#include <string>

// Numbers as text for logs, files and protocols: '.' for the decimal point and no grouping,
// whatever locale the process adopted, exactly as printf writes them in the "C" locale.
namespace platform::text {

// printf's "%.*f": `decimals` digits after the point ("0.25" for 0.25 and 2 decimals).
std::string fixedPointText(double value, int decimals);

// printf's "%.*g": `digits` significant digits without trailing zeros, in exponent form when the
// exponent is below -4 or not below `digits` ("1e-06" for 0.000001 and 9 digits).
std::string significantDigitsText(double value, int digits);

// The shortest text that reads back as the same value, with ".0" after a whole number: in
// plain digits from 0.0001 up to the largest run of exactly held integers (2^53 for a double,
// 2^24 for a float), in exponent form outside it ("16000.0", "0.1", "1e-05", "1e+16", "nan",
// "-inf").
std::string roundTripText(double value);
std::string roundTripText(float value);

// An integer in decimal digits, with a leading '-' when negative.
template <std::integral Integer>
std::string integerText(Integer value) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

}  // namespace platform::text
