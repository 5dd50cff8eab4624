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

namespace {

bool isAsciiSpace(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

bool isWideByte(char c) { return static_cast<unsigned char>(c) >= 0x80; }

bool asciiWordAccepted(std::string_view word, bool (*accepts)(std::string_view word)) {
  if (word.size() > kLongestJudgedWord) return false;
  char lowered[kLongestJudgedWord];
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    lowered[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return accepts(std::string_view(lowered, word.size()));
}

}  // namespace

bool first_word_may_be(std::string_view text, bool (*accepts)(std::string_view word)) {
  std::size_t begin = 0;
  while (begin < text.size() && isAsciiSpace(text[begin])) ++begin;
  std::size_t end = begin;
  while (end < text.size() && !isAsciiSpace(text[end])) {
    // A byte of a wider character, which may also be white space that ends the word here.
    if (isWideByte(text[end])) return true;
    ++end;
  }
  return asciiWordAccepted(text.substr(begin, end - begin), accepts);
}

bool last_word_may_be(std::string_view text, bool (*accepts)(std::string_view word)) {
  std::size_t end = text.size();
  while (end > 0 && isAsciiSpace(text[end - 1])) --end;
  std::size_t begin = end;
  while (begin > 0 && !isAsciiSpace(text[begin - 1])) {
    if (isWideByte(text[begin - 1])) return true;
    --begin;
  }
  return asciiWordAccepted(text.substr(begin, end - begin), accepts);
}

}  // namespace textnorm
