#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace textnorm {

// "three point one four" → "3.14"; "two point five million" → "2.5 million".
std::optional<std::string> normalize_decimal(std::string_view text);

// Reads a lower-case, trimmed "[minus] [whole] point fraction" text.
std::optional<std::string> parse_decimal(std::string_view text);

}  // namespace textnorm
