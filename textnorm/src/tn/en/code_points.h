#pragma once

#include <cstddef>
#include <string_view>

namespace textnorm {

// The code point that starts at `at` in UTF-8 text, and its length in bytes; a malformed
// sequence is U+FFFD of one byte, so a walk always moves on.
struct CodePoint {
  char32_t value;
  std::size_t length;
};

CodePoint code_point_at(std::string_view text, std::size_t at);

}  // namespace textnorm
