#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace textnorm {

// Unicode White_Space.
bool is_whitespace(char32_t scalar);

// The byte length of the whitespace character that starts at `at`, or 0 when there is none.
std::size_t whitespace_length(std::string_view text, std::size_t at);

// Without the whitespace at both ends, or at the end only.
std::string_view trim_whitespace(std::string_view text);
std::string_view trim_whitespace_end(std::string_view text);

// The runs of non-whitespace, in order.
std::vector<std::string_view> split_whitespace(std::string_view text);

// Runs of non-whitespace.
std::size_t count_words(std::string_view text);

}  // namespace textnorm
