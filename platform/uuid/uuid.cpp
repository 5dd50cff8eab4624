#include "platform/uuid/uuid.h"

#include <random>

namespace platform {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr bool isHyphenPosition(std::size_t index) {
  return index == 8 || index == 13 || index == 18 || index == 23;
}

}  // namespace

Uuid Uuid::random() {
  thread_local std::random_device device;
  Uuid uuid;
  for (std::size_t index = 0; index < uuid.bytes.size(); index += 4) {
    const std::uint32_t word = device();
    for (std::size_t shift = 0; shift < 4; ++shift) {
      uuid.bytes[index + shift] = static_cast<std::uint8_t>(word >> (8 * shift));
    }
  }
  uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0F) | 0x40);
  uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3F) | 0x80);
  return uuid;
}

std::optional<Uuid> Uuid::fromString(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  Uuid uuid;
  std::size_t byte = 0;
  for (std::size_t index = 0; index < text.size();) {
    if (isHyphenPosition(index)) {
      if (text[index] != '-') return std::nullopt;
      ++index;
      continue;
    }
    const int high = hexValue(text[index]);
    const int low = hexValue(text[index + 1]);
    if (high < 0 || low < 0 || isHyphenPosition(index + 1)) return std::nullopt;
    uuid.bytes[byte++] = static_cast<std::uint8_t>(high * 16 + low);
    index += 2;
  }
  return uuid;
}

std::string Uuid::uuidString() const {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(36);
  for (std::size_t index = 0; index < bytes.size(); ++index) {
    if (index == 4 || index == 6 || index == 8 || index == 10) text += '-';
    text += digits[bytes[index] >> 4];
    text += digits[bytes[index] & 0x0F];
  }
  return text;
}

}  // namespace platform
