#pragma once

#include <cstddef>
#include <string_view>

namespace textnorm {

// Unicode White_Space.
bool is_whitespace(char32_t scalar);

// Without the whitespace at both ends.
std::string_view trim_whitespace(std::string_view text);

// Runs of non-whitespace.
std::size_t count_words(std::string_view text);

}  // namespace textnorm
