#pragma once

#include <cstdint>
#include <string_view>

namespace textnorm {

// The suffix a written ordinal of the number takes: "st", "nd", "rd" or "th" (11th to 13th).
std::string_view ordinal_suffix(std::int64_t number);

}  // namespace textnorm
