#include "platform/text/utf8.h"

#include <cstdint>
#include <cstring>

namespace platform::text {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// How the bytes at an offset begin a character: the length its lead byte announces (0 for a
// byte that starts none) and how many bytes, the lead's included, fit a well-formed one: the
// maximal subpart of a sequence cut short, at least 1.
struct SequenceStart {
  std::size_t announced = 0;
  std::size_t fitting = 1;

  bool wellFormed() const { return announced != 0 && fitting == announced; }
};

SequenceStart sequenceStartAt(std::string_view text, std::size_t offset) {
  const auto lead = static_cast<std::uint8_t>(text[offset]);
  if (lead < 0x80) return {1, 1};
  // The range the first continuation byte must lie in is narrower than 80..BF where overlong
  // forms, surrogates or values past U+10FFFF would start.
  std::size_t announced = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    announced = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    announced = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    announced = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {0, 1};
  }
  std::size_t fitting = 1;
  while (fitting < announced && offset + fitting < text.size()) {
    const auto next = static_cast<std::uint8_t>(text[offset + fitting]);
    const bool fits = fitting == 1 ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xBF);
    if (!fits) break;
    ++fitting;
  }
  return {announced, fitting};
}

// The value of the well-formed character of `length` bytes at `offset`.
char32_t scalarAt(std::string_view text, std::size_t offset, std::size_t length) {
  const auto lead = static_cast<std::uint8_t>(text[offset]);
  if (length == 1) return lead;
  char32_t scalar = lead & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    scalar = (scalar << 6) | (static_cast<std::uint8_t>(text[offset + i]) & 0x3F);
  }
  return scalar;
}

}  // namespace

Utf8Character utf8CharacterAt(std::string_view text, std::size_t offset) {
  const SequenceStart start = sequenceStartAt(text, offset);
  if (!start.wellFormed()) return {};
  return {scalarAt(text, offset, start.announced), start.announced, true};
}

bool isValidUtf8(std::string_view text) {
  std::size_t offset = 0;
  while (offset < text.size()) {
    // Eight ASCII bytes at a time: long texts (a lexicon of megabytes) are mostly ASCII.
    if (text.size() - offset >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + offset, sizeof word);
      if ((word & 0x8080808080808080ULL) == 0) {
        offset += 8;
        continue;
      }
    }
    const SequenceStart start = sequenceStartAt(text, offset);
    if (!start.wellFormed()) return false;
    offset += start.announced;
  }
  return true;
}

std::string utf8Lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (static_cast<std::uint8_t>(bytes[at]) < 0x80) {
      // A run of ASCII is copied whole.
      std::size_t end = at + 1;
      while (end < bytes.size() && static_cast<std::uint8_t>(bytes[end]) < 0x80) ++end;
      text.append(bytes.substr(at, end - at));
      at = end;
      continue;
    }
    const SequenceStart start = sequenceStartAt(bytes, at);
    text.append(start.wellFormed() ? bytes.substr(at, start.announced) : kReplacement);
    at += start.fitting;
  }
  return text;
}

void appendUtf8(std::string& text, char32_t scalar) {
  if (scalar < 0x80) {
    text.push_back(static_cast<char>(scalar));
  } else if (scalar < 0x800) {
    text.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
    text.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else if (scalar < 0x10000) {
    text.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
    text.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else {
    text.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
    text.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  }
}

std::u32string utf32(std::string_view text) {
  std::u32string scalars;
  scalars.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const SequenceStart start = sequenceStartAt(text, at);
    scalars.push_back(start.wellFormed() ? scalarAt(text, at, start.announced) : U'\uFFFD');
    at += start.fitting;
  }
  return scalars;
}

std::string utf8(std::u32string_view scalars) {
  std::string text;
  text.reserve(scalars.size());
  for (const char32_t scalar : scalars) appendUtf8(text, scalar);
  return text;
}

std::u32string utf32ByCharacter(std::string_view text) {
  std::u32string scalars;
  scalars.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Character character = utf8CharacterAt(text, at);
    scalars.push_back(character.scalar);
    at += character.length;
  }
  return scalars;
}

}  // namespace platform::text
