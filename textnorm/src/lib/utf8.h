#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace textnorm {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

struct DecodedScalar {
  char32_t scalar;
  std::size_t length;  // bytes taken; an invalid byte is taken alone as U+FFFD
};

// The scalar that starts at `offset`, which must lie inside `text`.
DecodedScalar decode_scalar(std::string_view text, std::size_t offset);

void append_scalar(std::string& out, char32_t scalar);

}  // namespace textnorm
