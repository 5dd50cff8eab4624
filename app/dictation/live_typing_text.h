#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The character rules of type-as-you-speak. Every count and comparison is by user-perceived
// character (grapheme cluster), read from the character's first scalar value.
namespace sayl {

// Where a clause may end, so cleaned text up to it can be typed: full stop, comma, semicolon,
// colon, exclamation and question marks, the horizontal ellipsis and their ideographic and
// fullwidth forms.
inline constexpr std::string_view clauseBoundaryCharacters = ".,;:!?…。，、！？；：";
// Where a sentence ends, so the next typed piece starts with a capital.
inline constexpr std::string_view sentenceEndCharacters = ".!?…";

bool isClauseBoundaryCharacter(std::string_view character);
bool isSentenceEndCharacter(std::string_view character);
// A letter or a number: a piece that ends in one may still be inside a word.
bool isWordCharacter(std::string_view character);

// Whether cleaned text may be typed up to the end of `text`: it ends with a clause-boundary
// character that is not after a digit (a decimal or a list number may go on) and is not a second
// full stop (an ellipsis may still grow).
bool endsAtClauseBoundary(std::string_view text);

// `text` without its leading `prefix`, when `text` begins with `prefix` and `prefix` ends on a
// character boundary of `text`; none otherwise.
std::optional<std::string_view> textAfterCharacterPrefix(std::string_view text,
                                                         std::string_view prefix);

// The indicator's form of a live transcript: at most the last 200 characters, starting after the
// first white space among them, behind "… ".
std::string liveDisplayTail(std::string_view text);
inline constexpr std::size_t liveDisplayTailCharacters = 200;

}  // namespace sayl
