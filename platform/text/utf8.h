#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 text, read one character at a time, checked, repaired and converted: the one reader of
// UTF-8 every layer shares (in C++17 too, for the sources that build against OpenFst). Bytes are
// ill-formed where they start no character: a stray continuation byte, an overlong form, a
// surrogate, a value past U+10FFFF, a sequence cut short.
namespace platform::text {

struct Utf8Character {
  char32_t scalar = U'\uFFFD';  // U+FFFD where the bytes are ill-formed
  std::size_t length = 1;       // the character's bytes; 1 where they are ill-formed
  bool wellFormed = false;
};

// The character that starts at `offset`, which must lie inside `text`. Ill-formed bytes are
// taken one at a time, so that a reader that shows them (as "\xNN") or replaces them shows each.
Utf8Character utf8CharacterAt(std::string_view text, std::size_t offset);

// Whether `text` is UTF-8 throughout, without an ill-formed byte.
bool isValidUtf8(std::string_view text);

// The bytes as UTF-8 text with every maximal invalid subpart replaced by one U+FFFD: a sequence
// cut short by the end of the bytes or by a byte that cannot continue it gives one replacement
// character, and each byte that cannot start a sequence gives its own.
std::string utf8Lossy(std::string_view bytes);

// Appends the UTF-8 form of one scalar value.
void appendUtf8(std::string& text, char32_t scalar);

// The scalar values of UTF-8 text, read as utf8Lossy reads it, and back.
std::u32string utf32(std::string_view text);
std::string utf8(std::u32string_view scalars);

// The scalar values of UTF-8 text as utf8CharacterAt reads them one after another: each
// ill-formed byte a U+FFFD of its own.
std::u32string utf32ByCharacter(std::string_view text);

}  // namespace platform::text
