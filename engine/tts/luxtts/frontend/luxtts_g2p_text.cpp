#include "engine/tts/luxtts/frontend/luxtts_g2p_text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>

#include "platform/text/text_case.h"

namespace corvane::LuxTtsG2pText {

namespace {

constexpr std::array<std::string_view, 19> g2pVowels = {
    "a", "e", "i", "o", "u", "æ", "ɑ", "ɐ", "ɔ", "ə", "ɛ", "ɜ", "ɪ", "ʊ", "ʌ", "ʉ", "ɒ", "ɚ", "ᵻ"};

struct DecodedScalar {
  char32_t value;
  std::size_t length;
};

DecodedScalar decodeAt(std::string_view text, std::size_t offset) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  auto index = static_cast<std::int32_t>(offset);
  UChar32 scalar = 0;
  U8_NEXT(bytes, index, static_cast<std::int32_t>(text.size()), scalar);
  return {static_cast<char32_t>(scalar < 0 ? 0xFFFD : scalar),
          static_cast<std::size_t>(index) - offset};
}

}  // namespace

std::vector<std::string_view> scalars(std::string_view text) {
  std::vector<std::string_view> result;
  for (std::size_t offset = 0; offset < text.size();) {
    const std::size_t length = decodeAt(text, offset).length;
    result.push_back(text.substr(offset, length));
    offset += length;
  }
  return result;
}

char32_t firstScalar(std::string_view text) { return text.empty() ? 0 : decodeAt(text, 0).value; }

std::string_view lastScalar(std::string_view text) {
  if (text.empty()) return {};
  std::size_t start = text.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return text.substr(start);
}

std::string_view withoutLastScalar(std::string_view text) {
  return text.substr(0, text.size() - lastScalar(text).size());
}

std::size_t scalarCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t offset = 0; offset < text.size(); offset += decodeAt(text, offset).length) {
    ++count;
  }
  return count;
}

bool isVowel(std::string_view symbol) {
  if (symbol.empty()) return false;
  for (const std::string_view vowel : g2pVowels) {
    if (vowel == symbol) return true;
  }
  return false;
}

bool isUnicodeLetter(char32_t scalar) {
  return (U_GET_GC_MASK(static_cast<UChar32>(scalar)) & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
}

bool isAlphabetic(char32_t scalar) {
  return (U_GET_GC_MASK(static_cast<UChar32>(scalar)) & U_GC_L_MASK) != 0;
}

bool isDecimalDigit(char32_t scalar) {
  return u_charType(static_cast<UChar32>(scalar)) == U_DECIMAL_DIGIT_NUMBER;
}

bool isUppercase(char32_t scalar) { return u_isupper(static_cast<UChar32>(scalar)) != 0; }

bool isLowercase(char32_t scalar) { return u_islower(static_cast<UChar32>(scalar)) != 0; }

bool isSpace(char32_t scalar) {
  if ((scalar >= 0x09 && scalar <= 0x0D) || scalar == 0x85) return true;
  const auto type = u_charType(static_cast<UChar32>(scalar));
  return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

std::string lowercased(std::string_view text) { return platform::text::lowercased(text); }

std::string uppercased(std::string_view text) { return platform::text::uppercased(text); }

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string_view firstPhoneme(std::string_view pronunciation) {
  for (std::size_t offset = 0; offset < pronunciation.size();) {
    const std::size_t length = decodeAt(pronunciation, offset).length;
    const std::string_view symbol = pronunciation.substr(offset, length);
    if (symbol != primaryStress && symbol != secondaryStress) return symbol;
    offset += length;
  }
  return {};
}

}  // namespace corvane::LuxTtsG2pText
