#include "platform/text/utf8_lossy.h"

#include <cstdint>

namespace platform::text {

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

std::string utf8Lossy(std::string_view bytes) {
  constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::string text;
  text.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto lead = static_cast<std::uint8_t>(bytes[at]);
    if (lead < 0x80) {
      // A run of ASCII is copied whole.
      std::size_t end = at + 1;
      while (end < bytes.size() && static_cast<std::uint8_t>(bytes[end]) < 0x80) ++end;
      text.append(bytes.substr(at, end - at));
      at = end;
      continue;
    }
    // The length a lead byte announces and the range its first continuation byte must lie in
    // (narrower than 80..BF where overlong forms, surrogates or values past U+10FFFF start).
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    if (length == 0) {
      text.append(replacement);
      ++at;
      continue;
    }
    std::size_t taken = 1;
    while (taken < length && at + taken < bytes.size()) {
      const auto next = static_cast<std::uint8_t>(bytes[at + taken]);
      const bool fits = taken == 1 ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xBF);
      if (!fits) break;
      ++taken;
    }
    if (taken == length) {
      text.append(bytes.substr(at, length));
    } else {
      text.append(replacement);
    }
    at += taken;
  }
  return text;
}

std::u32string utf32(std::string_view text) {
  const std::string wellFormed = utf8Lossy(text);
  std::u32string scalars;
  scalars.reserve(wellFormed.size());
  for (std::size_t at = 0; at < wellFormed.size();) {
    const auto lead = static_cast<std::uint8_t>(wellFormed[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t scalar = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) {
      scalar = (scalar << 6) | (static_cast<std::uint8_t>(wellFormed[at + i]) & 0x3F);
    }
    scalars.push_back(scalar);
    at += length;
  }
  return scalars;
}

std::string utf8(std::u32string_view scalars) {
  std::string text;
  text.reserve(scalars.size());
  for (const char32_t scalar : scalars) appendUtf8(text, scalar);
  return text;
}

}  // namespace platform::text
