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

}  // namespace textnorm
