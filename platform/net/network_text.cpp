#include "platform/net/network_text.h"

#include <cstddef>

#include "platform/text/utf8.h"

namespace platform::net {
namespace {

bool isControl(char32_t c) {
  return c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}

void appendHex(std::string& out, char32_t value, int digits) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xf];
}

// The escape of a control character, or of a byte that is not part of UTF-8 (`byte`).
void appendEscape(std::string& out, const text::Utf8Character& character, unsigned char byte) {
  const char32_t value = character.wellFormed ? character.scalar : byte;
  if (value < 0x80 || !character.wellFormed) {
    switch (value) {
      case '\n':
        out += "\\n";
        return;
      case '\r':
        out += "\\r";
        return;
      case '\t':
        out += "\\t";
        return;
      default:
        out += "\\x";
        appendHex(out, value, 2);
        return;
    }
  }
  out += "\\u";
  appendHex(out, value, 4);
}

}  // namespace

bool hasControlCharacters(std::string_view text) {
  for (std::size_t offset = 0; offset < text.size();) {
    const text::Utf8Character character = text::utf8CharacterAt(text, offset);
    if (character.wellFormed && isControl(character.scalar)) return true;
    offset += character.length;
  }
  return false;
}

std::string withControlsEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t offset = 0; offset < text.size();) {
    const text::Utf8Character character = text::utf8CharacterAt(text, offset);
    if (character.wellFormed && !isControl(character.scalar)) {
      out.append(text.substr(offset, character.length));
    } else {
      appendEscape(out, character, static_cast<unsigned char>(text[offset]));
    }
    offset += character.length;
  }
  return out;
}

}  // namespace platform::net
