#include "textnorm/src/lib/utf8.h"

namespace textnorm {

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

bool isContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The decoded scalar, or a length of 0 when the bytes at `offset` are no well-formed sequence.
DecodedScalar decodeStrict(std::string_view text, std::size_t offset) {
  const auto lead = static_cast<unsigned char>(text[offset]);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t scalar = 0;
  char32_t smallest = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    scalar = lead & 0x1F;
    smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    scalar = lead & 0x0F;
    smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    scalar = lead & 0x07;
    smallest = 0x10000;
  } else {
    return {kReplacementCharacter, 0};
  }
  if (text.size() - offset < length) return {kReplacementCharacter, 0};
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[offset + i]);
    if (!isContinuationByte(byte)) return {kReplacementCharacter, 0};
    scalar = (scalar << 6) | (byte & 0x3F);
  }
  if (scalar < smallest || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) {
    return {kReplacementCharacter, 0};
  }
  return {scalar, length};
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (std::size_t offset = 0; offset < text.size();) {
    const DecodedScalar decoded = decodeStrict(text, offset);
    if (decoded.length == 0) return false;
    offset += decoded.length;
  }
  return true;
}

DecodedScalar decode_scalar(std::string_view text, std::size_t offset) {
  const DecodedScalar decoded = decodeStrict(text, offset);
  if (decoded.length == 0) return {kReplacementCharacter, 1};
  return decoded;
}

void append_scalar(std::string& out, char32_t scalar) {
  if (scalar < 0x80) {
    out += static_cast<char>(scalar);
  } else if (scalar < 0x800) {
    out += static_cast<char>(0xC0 | (scalar >> 6));
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  } else if (scalar < 0x10000) {
    out += static_cast<char>(0xE0 | (scalar >> 12));
    out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (scalar >> 18));
    out += static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  }
}

}  // namespace textnorm
