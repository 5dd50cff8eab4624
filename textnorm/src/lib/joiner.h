#pragma once

#include <string>
#include <string_view>

namespace textnorm {

// Appends a piece of a sentence's output. A piece without a separator still gets a space after a
// closing mark when it starts with a letter or digit, so "hello!world" reads "hello! world".
void join_token(std::string& out, std::string_view separator, std::string_view text);

}  // namespace textnorm
