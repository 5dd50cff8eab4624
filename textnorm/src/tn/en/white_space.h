#pragma once

#include <string_view>

namespace textnorm {

// The text without the Unicode White_Space characters at its ends (U+0009-U+000D, U+0020,
// U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
std::string_view trim_white_space(std::string_view text);

// The text without the White_Space characters at its end.
std::string_view trim_white_space_end(std::string_view text);

// The length in bytes of the White_Space character that starts the text, else 0.
std::size_t leading_white_space_length(std::string_view text);

}  // namespace textnorm
