#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace textnorm {

// "three quarters" → "3/4"; "two and a half" → "2 1/2".
std::optional<std::string> normalize_fraction(std::string_view text);

}  // namespace textnorm
