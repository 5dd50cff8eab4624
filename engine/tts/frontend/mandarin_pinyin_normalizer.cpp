#include "engine/tts/frontend/mandarin_pinyin_normalizer.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "platform/text/characters.h"
#include "platform/text/text_case.h"

namespace corvane::MandarinPinyinNormalizer {

namespace {

struct MarkedLetter {
  char32_t scalar;
  char letter;
  int tone;
};

constexpr std::array<MarkedLetter, 29> markedLetters{
    {{U'ā', 'a', 1}, {U'á', 'a', 2}, {U'ǎ', 'a', 3}, {U'à', 'a', 4}, {U'ē', 'e', 1}, {U'é', 'e', 2},
     {U'ě', 'e', 3}, {U'è', 'e', 4}, {U'ī', 'i', 1}, {U'í', 'i', 2}, {U'ǐ', 'i', 3}, {U'ì', 'i', 4},
     {U'ō', 'o', 1}, {U'ó', 'o', 2}, {U'ǒ', 'o', 3}, {U'ò', 'o', 4}, {U'ū', 'u', 1}, {U'ú', 'u', 2},
     {U'ǔ', 'u', 3}, {U'ù', 'u', 4}, {U'ǖ', 'v', 1}, {U'ǘ', 'v', 2}, {U'ǚ', 'v', 3}, {U'ǜ', 'v', 4},
     {U'ü', 'v', 0}, {U'ń', 'n', 2}, {U'ň', 'n', 3}, {U'ǹ', 'n', 4}, {U'ḿ', 'm', 2}}};

const MarkedLetter* markedLetter(UChar32 scalar) {
  const auto* mark =
      std::find_if(markedLetters.begin(), markedLetters.end(),
                   [&](const MarkedLetter& m) { return static_cast<UChar32>(m.scalar) == scalar; });
  return mark == markedLetters.end() ? nullptr : mark;
}

// The marked letter a character is once composed, so a vowel with a combining tone mark finds
// its entry.
const MarkedLetter* composedMarkedLetter(std::string_view character) {
  const std::string composed = platform::text::precomposed(character);
  if (composed.empty()) return nullptr;
  const auto length = static_cast<std::int32_t>(composed.size());
  std::int32_t at = 0;
  UChar32 scalar = 0;
  U8_NEXT(composed.data(), at, length, scalar);
  return at == length ? markedLetter(scalar) : nullptr;
}

// Letters a to z and composed marked letters are each a character of their own and already
// composed, so such a syllable reads scalar by scalar; anything else (combining marks, other
// scripts) takes the general path.
std::optional<Syllable> parsePlainToneMarked(std::string_view syllable) {
  Syllable parsed;
  const auto length = static_cast<std::int32_t>(syllable.size());
  for (std::int32_t at = 0; at < length;) {
    UChar32 scalar = 0;
    U8_NEXT(syllable.data(), at, length, scalar);
    if ((scalar >= 'a' && scalar <= 'z') || (scalar >= 'A' && scalar <= 'Z')) {
      parsed.base += static_cast<char>(scalar);
      continue;
    }
    const MarkedLetter* mark = markedLetter(scalar);
    if (mark == nullptr) return std::nullopt;
    parsed.base += mark->letter;
    if (mark->tone != 0) parsed.tone = mark->tone;
  }
  return parsed;
}

}  // namespace

Syllable parseToneMarked(std::string_view syllable) {
  if (auto plain = parsePlainToneMarked(syllable)) return std::move(*plain);
  Syllable parsed;
  for (const std::string_view character : platform::text::graphemes(syllable)) {
    const MarkedLetter* mark = composedMarkedLetter(character);
    if (mark == nullptr) {
      parsed.base += character;
      continue;
    }
    parsed.base += mark->letter;
    if (mark->tone != 0) parsed.tone = mark->tone;
  }
  return parsed;
}

std::optional<Syllable> parseNumbered(std::string_view syllable) {
  if (syllable.empty()) return std::nullopt;
  const char last = syllable.back();
  if (last < '1' || last > '5') return std::nullopt;
  const std::string rest = platform::text::lowercased(syllable.substr(0, syllable.size() - 1));
  if (rest.empty()) return std::nullopt;
  Syllable parsed;
  parsed.tone = last - '0';
  for (const std::string_view character : platform::text::graphemes(rest)) {
    const std::string composed = platform::text::precomposed(character);
    if (composed == "ü") {
      parsed.base += 'v';
    } else if (composed.size() == 1 && composed[0] >= 'a' && composed[0] <= 'z') {
      parsed.base += composed;
    } else {
      return std::nullopt;
    }
  }
  return parsed;
}

}  // namespace corvane::MandarinPinyinNormalizer
