#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Character tests and number parsing that the say-as interpreter, the SSML processor and the
// English normalizer read their text with.
namespace corvane::SynthesisCharacters {

// A user-perceived character whose first scalar has a Unicode numeric type: ASCII digits, other
// decimal digits, superscripts, vulgar fractions, Roman numeral signs.
bool isNumberCharacter(std::string_view character);
bool containsNumberCharacter(std::string_view text);

// The characters of `text` that are number characters, and also every "-" when asked, in order.
std::string keepingNumberCharacters(std::string_view text, bool keepHyphens = false);

// An optional "+" or "-" followed by ASCII digits only, within the signed 64-bit range.
std::optional<std::int64_t> parseInteger(std::string_view text);

// Without the spaces (category Zs) and tabs at both ends; line breaks stay.
std::string_view trimmingBlanks(std::string_view text);

}  // namespace corvane::SynthesisCharacters
