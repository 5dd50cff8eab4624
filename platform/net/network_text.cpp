#include "platform/net/network_text.h"

#include <cstddef>

namespace platform::net {
namespace {

// One step through a text: a character of `length` bytes, or, with `valid` false, one byte that
// does not start a UTF-8 character (a stray continuation byte, an overlong form, a surrogate, a
// value past U+10FFFF, a sequence cut short).
struct Character {
  std::size_t length = 1;
  char32_t value = 0;
  bool valid = false;
};

Character firstCharacter(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text.front());
  if (lead < 0x80) return {1, lead, true};
  std::size_t length = 0;
  char32_t value = 0;
  if ((lead & 0xe0) == 0xc0) {
    length = 2;
    value = lead & 0x1f;
  } else if ((lead & 0xf0) == 0xe0) {
    length = 3;
    value = lead & 0x0f;
  } else if ((lead & 0xf8) == 0xf0) {
    length = 4;
    value = lead & 0x07;
  } else {
    return {1, lead, false};
  }
  if (text.size() < length) return {1, lead, false};
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[k]);
    if ((next & 0xc0) != 0x80) return {1, lead, false};
    value = (value << 6) | (next & 0x3f);
  }
  const bool overlong = (length == 2 && value < 0x80) || (length == 3 && value < 0x800) ||
                        (length == 4 && value < 0x10000);
  if (overlong || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) {
    return {1, lead, false};
  }
  return {length, value, true};
}

bool isControl(char32_t c) {
  return c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}

void appendHex(std::string& out, char32_t value, int digits) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xf];
}

void appendEscape(std::string& out, const Character& character) {
  if (!character.valid || character.value < 0x80) {
    switch (character.value) {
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
        appendHex(out, character.value, 2);
        return;
    }
  }
  out += "\\u";
  appendHex(out, character.value, 4);
}

}  // namespace

bool isValidUtf8(std::string_view text) {
  while (!text.empty()) {
    const Character character = firstCharacter(text);
    if (!character.valid) return false;
    text.remove_prefix(character.length);
  }
  return true;
}

bool hasControlCharacters(std::string_view text) {
  while (!text.empty()) {
    const Character character = firstCharacter(text);
    if (character.valid && isControl(character.value)) return true;
    text.remove_prefix(character.length);
  }
  return false;
}

std::string withControlsEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const Character character = firstCharacter(text);
    if (character.valid && !isControl(character.value)) {
      out.append(text.substr(0, character.length));
    } else {
      appendEscape(out, character);
    }
    text.remove_prefix(character.length);
  }
  return out;
}

}  // namespace platform::net
