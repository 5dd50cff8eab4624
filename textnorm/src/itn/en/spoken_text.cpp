#include "textnorm/src/itn/en/spoken_text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace textnorm {

bool starts_with_upper_case(std::string_view text) {
  if (text.empty()) return false;
  int32_t offset = 0;
  UChar32 c = 0;
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), offset, static_cast<int32_t>(text.size()),
          c);
  return c >= 0 && u_isupper(c);
}

std::string join_words(const std::vector<std::string_view>& words, std::size_t first,
                       std::size_t last) {
  std::string joined;
  for (std::size_t i = first; i < last && i < words.size(); ++i) {
    if (i > first) joined += ' ';
    joined += words[i];
  }
  return joined;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool last_word_may_be(std::string_view text, bool (*accepts)(std::string_view word)) {
  const auto asciiSpace = [](unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); };
  std::size_t end = text.size();
  while (end > 0 && asciiSpace(static_cast<unsigned char>(text[end - 1]))) --end;
  std::size_t begin = end;
  while (begin > 0 && !asciiSpace(static_cast<unsigned char>(text[begin - 1]))) {
    // A byte of a wider character, which may also be white space that ends the word here.
    if (static_cast<unsigned char>(text[begin - 1]) >= 0x80) return true;
    --begin;
  }
  if (end - begin > kLongestJudgedWord) return false;
  char lowered[kLongestJudgedWord];
  for (std::size_t i = begin; i < end; ++i) {
    const char c = text[i];
    lowered[i - begin] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return accepts(std::string_view(lowered, end - begin));
}

}  // namespace textnorm
