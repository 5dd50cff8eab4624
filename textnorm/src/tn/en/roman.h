#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace textnorm {

// The value of a roman numeral in either case, without a check of its form (IIII is 4).
std::optional<std::int64_t> roman_value(std::string_view numeral);

// A word and a roman numeral: "Chapter IV" -> "Chapter four", "World War II" -> "World War
// two", "Henry VIII" -> "Henry the eighth".
std::optional<std::string> tn_roman(std::string_view span);

}  // namespace textnorm
