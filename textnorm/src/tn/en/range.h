#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace textnorm {

// Ranges and pairs of values, each side read by the class it belongs to: "5-10 km" -> "five to
// ten kilometers", "1990-95" -> "nineteen ninety to ninety five", "5-10" -> "five - ten",
// "mid-1990s", "1+1", "2x4" (two by four).
std::optional<std::string> tn_range(std::string_view span);

}  // namespace textnorm
