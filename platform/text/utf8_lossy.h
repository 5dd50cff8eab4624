#pragma once

#include <string>
#include <string_view>

namespace platform::text {

// The bytes as UTF-8 text with every maximal invalid subpart replaced by one U+FFFD: a sequence
// cut short by the end of the bytes or by a byte that cannot continue it gives one replacement
// character, and each byte that cannot start a sequence gives its own.
std::string utf8Lossy(std::string_view bytes);

// Appends the UTF-8 form of one scalar value.
void appendUtf8(std::string& text, char32_t scalar);

}  // namespace platform::text
