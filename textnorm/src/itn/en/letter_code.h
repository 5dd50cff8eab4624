#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace textnorm {

// Codes dictated as spelled letters and numbers: "r t x four zero nine zero" → "RTX 4090",
// "five x seven" → "5x7".
std::optional<std::string> read_letter_code(std::string_view text);

}  // namespace textnorm
