#pragma once

#include <array>
#include <charconv>
#include <chrono>
#include <string>

namespace corvane {

// A number with a fixed count of decimals, as "%.2f" writes it, whatever the user's locale.
inline std::string sortformerFixedDecimals(double value, int decimals) {
  std::array<char, 64> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value,
                                    std::chars_format::fixed, decimals);
  return std::string(text.data(), result.ptr);
}

inline double sortformerSecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace corvane
