#pragma once

#include <cstddef>
#include <string_view>

namespace textnorm {

// The length in bytes of the Unicode White_Space character at `position` of UTF-8 text, or 0.
std::size_t whitespaceLength(std::string_view text, std::size_t position);

// Without the White_Space characters at both ends.
std::string_view trimWhitespace(std::string_view text);

}  // namespace textnorm
