#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace textnorm {

// The mark a whole span names ("question mark" -> "?"), or none.
std::optional<std::string> normalize_punctuation(std::string_view text);

}  // namespace textnorm
