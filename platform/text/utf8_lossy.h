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

// The scalar values of UTF-8 text, read as utf8Lossy reads it, and back.
std::u32string utf32(std::string_view text);
std::string utf8(std::u32string_view scalars);

}  // namespace platform::text
