#pragma once

#include <string>
#include <string_view>
#include <vector>

// User-perceived characters (grapheme clusters) of UTF-8 text and their properties.
namespace platform::text {

// The text split into grapheme clusters, in order; joined again they give the text back.
std::vector<std::string_view> graphemes(std::string_view text);
std::size_t characterCount(std::string_view text);

// The longest start of the text made of characters (cut as graphemes() cuts them) that each
// pass `keeps`. The text is walked only as far as the first one that fails.
using CharacterTest = bool (*)(std::string_view character);
std::string_view leadingCharacters(std::string_view text, CharacterTest keeps);

// Canonical composition (NFC).
std::string precomposed(std::string_view text);

// Properties of one character, read from its first scalar value.
bool isLetter(std::string_view character);       // alphabetic
bool isWhitespace(std::string_view character);   // White_Space, line breaks included
bool isPunctuation(std::string_view character);  // general category P
// Every scalar a letter or a mark (general categories L and M).
bool isLettersAndMarksOnly(std::string_view character);
// U+000A to U+000D, U+0085, U+2028, U+2029 (and CR LF as one character).
bool isLineBreak(std::string_view character);

// The text without the white space at both ends: any White_Space (line breaks included), or
// only horizontal white space (space separators and tab).
std::string_view trimmingWhitespace(std::string_view text);
std::string_view trimmingHorizontalWhitespace(std::string_view text);

// The language code of the user's locale ("en" for "en_GB.UTF-8"); empty when it has none.
std::string currentLocaleLanguageCode();

}  // namespace platform::text
