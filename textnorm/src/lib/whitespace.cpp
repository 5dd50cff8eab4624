#include "textnorm/src/lib/whitespace.h"

#include "textnorm/src/lib/utf8.h"

namespace textnorm {

bool is_whitespace(char32_t scalar) {
  return (scalar >= 0x09 && scalar <= 0x0D) || scalar == 0x20 || scalar == 0x85 || scalar == 0xA0 ||
         scalar == 0x1680 || (scalar >= 0x2000 && scalar <= 0x200A) || scalar == 0x2028 ||
         scalar == 0x2029 || scalar == 0x202F || scalar == 0x205F || scalar == 0x3000;
}

namespace {

// Where the scalar that ends at `end` starts: at most three continuation bytes back.
std::size_t lastScalarStart(std::string_view text, std::size_t end) {
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
    --start;
  }
  return start;
}

}  // namespace

std::size_t whitespace_length(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  const DecodedScalar decoded = decode_scalar(text, at);
  return is_whitespace(decoded.scalar) ? decoded.length : 0;
}

std::string_view trim_whitespace(std::string_view text) {
  std::size_t begin = 0;
  while (const std::size_t length = whitespace_length(text, begin)) begin += length;
  return trim_whitespace_end(text.substr(begin));
}

std::string_view trim_whitespace_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    const std::size_t start = lastScalarStart(text, end);
    const DecodedScalar decoded = decode_scalar(text, start);
    // A scalar that does not reach `end` was cut from invalid bytes: no white space.
    if (start + decoded.length != end || !is_whitespace(decoded.scalar)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::vector<std::string_view> split_whitespace(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t wordStart = 0;
  for (std::size_t offset = 0; offset < text.size();) {
    const std::size_t length = whitespace_length(text, offset);
    if (length == 0) {
      offset += decode_scalar(text, offset).length;
      continue;
    }
    if (offset > wordStart) words.push_back(text.substr(wordStart, offset - wordStart));
    offset += length;
    wordStart = offset;
  }
  if (text.size() > wordStart) words.push_back(text.substr(wordStart));
  return words;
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
