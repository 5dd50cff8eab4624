#include "textnorm/src/lib/whitespace.h"

#include "textnorm/src/lib/utf8.h"

namespace textnorm {

bool is_whitespace(char32_t scalar) {
  return (scalar >= 0x09 && scalar <= 0x0D) || scalar == 0x20 || scalar == 0x85 || scalar == 0xA0 ||
         scalar == 0x1680 || (scalar >= 0x2000 && scalar <= 0x200A) || scalar == 0x2028 ||
         scalar == 0x2029 || scalar == 0x202F || scalar == 0x205F || scalar == 0x3000;
}

std::string_view trim_whitespace(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool seenWord = false;
  for (std::size_t offset = 0; offset < text.size();) {
    const DecodedScalar decoded = decode_scalar(text, offset);
    if (!is_whitespace(decoded.scalar)) {
      if (!seenWord) begin = offset;
      seenWord = true;
      end = offset + decoded.length;
    }
    offset += decoded.length;
  }
  return seenWord ? text.substr(begin, end - begin) : std::string_view{};
}

std::size_t count_words(std::string_view text) {
  std::size_t words = 0;
  bool inWord = false;
  for (std::size_t offset = 0; offset < text.size();) {
    const DecodedScalar decoded = decode_scalar(text, offset);
    const bool space = is_whitespace(decoded.scalar);
    if (!space && !inWord) ++words;
    inWord = !space;
    offset += decoded.length;
  }
  return words;
}

}  // namespace textnorm
