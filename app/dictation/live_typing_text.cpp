#include "app/dictation/live_typing_text.h"

#include <unicode/uchar.h>

#include <vector>

#include "platform/text/characters.h"
#include "platform/text/icu_strings.h"

namespace sayl {
namespace {

bool hasNumericValue(std::string_view character) {
  const UChar32 scalar = platform::text::firstScalar(character);
  return scalar >= 0 && u_getIntPropertyValue(scalar, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isOneOf(std::string_view character, std::string_view characters) {
  if (character.empty()) return false;
  for (const std::string_view candidate : platform::text::graphemes(characters)) {
    if (candidate == character) return true;
  }
  return false;
}

}  // namespace

bool isClauseBoundaryCharacter(std::string_view character) {
  return isOneOf(character, clauseBoundaryCharacters);
}

bool isSentenceEndCharacter(std::string_view character) {
  return isOneOf(character, sentenceEndCharacters);
}

bool isWordCharacter(std::string_view character) {
  return platform::text::isLetter(character) || hasNumericValue(character);
}

bool endsAtClauseBoundary(std::string_view text) {
  const std::vector<std::string_view> characters = platform::text::graphemes(text);
  if (characters.empty() || !isClauseBoundaryCharacter(characters.back())) return false;
  if (characters.size() == 1) return true;
  const std::string_view before = characters[characters.size() - 2];
  if (hasNumericValue(before)) return false;
  return !(characters.back() == "." && before == ".");
}

std::optional<std::string_view> textAfterCharacterPrefix(std::string_view text,
                                                         std::string_view prefix) {
  if (!text.starts_with(prefix)) return std::nullopt;
  if (prefix.empty() || prefix.size() == text.size()) return text.substr(prefix.size());
  // A prefix that ends inside a character of the text (a base letter whose accent follows) is
  // not a prefix of its characters.
  std::size_t offset = 0;
  for (const std::string_view character : platform::text::graphemes(text)) {
    offset += character.size();
    if (offset == prefix.size()) return text.substr(prefix.size());
    if (offset > prefix.size()) break;
  }
  return std::nullopt;
}

std::string liveDisplayTail(std::string_view text) {
  const std::vector<std::string_view> characters = platform::text::graphemes(text);
  if (characters.size() <= liveDisplayTailCharacters) return std::string(text);
  std::size_t first = characters.size() - liveDisplayTailCharacters;
  for (std::size_t index = first; index < characters.size(); ++index) {
    if (platform::text::isWhitespace(characters[index])) {
      first = index + 1;
      break;
    }
  }
  std::string tail = "… ";
  for (std::size_t index = first; index < characters.size(); ++index) tail += characters[index];
  return tail;
}

}  // namespace sayl
