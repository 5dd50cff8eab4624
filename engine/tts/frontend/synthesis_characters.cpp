#include "engine/tts/frontend/synthesis_characters.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>

#include "platform/text/characters.h"
#include "platform/text/icu_strings.h"

namespace corvane::SynthesisCharacters {

bool isNumberCharacter(std::string_view character) {
  const UChar32 scalar = platform::text::firstScalar(character);
  return scalar >= 0 && u_getIntPropertyValue(scalar, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool containsNumberCharacter(std::string_view text) {
  const auto characters = platform::text::graphemes(text);
  return std::any_of(characters.begin(), characters.end(), isNumberCharacter);
}

std::string keepingNumberCharacters(std::string_view text, bool keepHyphens) {
  std::string kept;
  for (const std::string_view character : platform::text::graphemes(text)) {
    if (isNumberCharacter(character) || (keepHyphens && character == "-")) kept += character;
  }
  return kept;
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
  const std::string_view digits =
      !text.empty() && (text.front() == '+' || text.front() == '-') ? text.substr(1) : text;
  if (digits.empty()) return std::nullopt;
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  // from_chars takes the minus itself, so the most negative value parses without overflow.
  const std::string_view parsed = text.front() == '-' ? text : digits;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(parsed.data(), parsed.data() + parsed.size(), value);
  if (error != std::errc() || end != parsed.data() + parsed.size()) return std::nullopt;
  return value;
}

std::string_view trimmingBlanks(std::string_view text) {
  return platform::text::trimmingHorizontalWhitespace(text);
}

}  // namespace corvane::SynthesisCharacters
