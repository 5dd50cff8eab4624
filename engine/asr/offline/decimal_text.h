#pragma once

#include <charconv>
#include <string>

namespace corvane {

// A count or index in messages and logs, independent of the user's locale.
inline std::string decimalText(long long value) {
  char digits[24];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, end);
}

}  // namespace corvane
