#include "platform/input/utf8.h"

#include <cstdint>

namespace platform::input {

std::u32string decodeUtf8(std::string_view text) {
  std::u32string result;
  result.reserve(text.size());
  std::size_t index = 0;
  while (index < text.size()) {
    const auto lead = static_cast<std::uint8_t>(text[index]);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
      length = 1;
      value = lead;
    } else if ((lead & 0xe0) == 0xc0) {
      length = 2;
      value = lead & 0x1f;
      minimum = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
      length = 3;
      value = lead & 0x0f;
      minimum = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
      length = 4;
      value = lead & 0x07;
      minimum = 0x10000;
    }
    bool valid = length > 0 && index + length <= text.size();
    for (std::size_t offset = 1; valid && offset < length; ++offset) {
      const auto next = static_cast<std::uint8_t>(text[index + offset]);
      if ((next & 0xc0) != 0x80) valid = false;
      value = (value << 6) | (next & 0x3f);
    }
    if (valid && length > 1 &&
        (value < minimum || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))) {
      valid = false;
    }
    if (!valid) {
      result.push_back(U'\uFFFD');
      ++index;
      continue;
    }
    result.push_back(value);
    index += length;
  }
  return result;
}

}  // namespace platform::input
