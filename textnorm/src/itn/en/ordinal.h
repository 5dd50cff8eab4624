#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace textnorm {

// "twenty second" → "22nd".
std::optional<std::string> normalize_ordinal(std::string_view text);

}  // namespace textnorm
