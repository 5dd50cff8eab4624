#pragma once

#include <string>
#include <string_view>

namespace platform::input {

// The code points of UTF-8 text; an ill-formed sequence gives U+FFFD for each byte it spans.
std::u32string decodeUtf8(std::string_view text);

}  // namespace platform::input
