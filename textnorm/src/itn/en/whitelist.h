#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace textnorm {

// Fixed spoken phrases with their written forms: "r t x" → "RTX", "doctor" → "dr.".
std::optional<std::string> normalize_whitelist(std::string_view text);

}  // namespace textnorm
