#pragma once

#include <string>
#include <string_view>

namespace platform::text {

// Every occurrence of `from` replaced by `to`, left to right, in one pass: text that a
// replacement brings in is not searched again. An empty `from` changes nothing.
void replaceAll(std::string& text, std::string_view from, std::string_view to);

}  // namespace platform::text
