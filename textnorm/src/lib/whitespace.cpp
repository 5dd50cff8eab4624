#include "textnorm/src/lib/whitespace.h"

#include "platform/text/utf8.h"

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
  // Matched on the bytes: the rule classes ask this of every byte of every span they read.
  const auto byte = [&](std::size_t i) {
    return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u;
  };
  const unsigned first = byte(0);
  if (first < 0x80) return (first >= 0x09 && first <= 0x0D) || first == 0x20 ? 1 : 0;
  if (first == 0xC2) return byte(1) == 0x85 || byte(1) == 0xA0 ? 2 : 0;
  if (first == 0xE1) return byte(1) == 0x9A && byte(2) == 0x80 ? 3 : 0;  // U+1680
  if (first == 0xE2 && byte(1) == 0x80) {
    const unsigned third = byte(2);
    // U+2000..U+200A, U+2028, U+2029, U+202F
    return (third >= 0x80 && third <= 0x8A) || third == 0xA8 || third == 0xA9 || third == 0xAF ? 3
                                                                                               : 0;
  }
  if (first == 0xE2) return byte(1) == 0x81 && byte(2) == 0x9F ? 3 : 0;  // U+205F
  if (first == 0xE3) return byte(1) == 0x80 && byte(2) == 0x80 ? 3 : 0;  // U+3000
  return 0;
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
    const auto decoded = platform::text::utf8CharacterAt(text, start);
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
    // Printable ASCII is never white space: most bytes of dictated text skip the full test.
    const unsigned char byte = static_cast<unsigned char>(text[offset]);
    const std::size_t length = byte > 0x20 && byte < 0x80 ? 0 : whitespace_length(text, offset);
    if (length == 0) {
      // No white space starts inside a character, so stepping byte by byte is safe.
      ++offset;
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
    const std::size_t length = whitespace_length(text, offset);
    if (length == 0 && !inWord) ++words;
    inWord = length == 0;
    offset += length == 0 ? 1 : length;
  }
  return words;
}

}  // namespace textnorm
