#include "textnorm/src/fst/driver/whitespace.h"

#include <array>

namespace textnorm {

std::size_t whitespaceLength(std::string_view text, std::size_t position) {
  static constexpr std::array<std::string_view, 25> kWhitespace = {
      "\t",     "\n",     "\v",     "\f",     "\r",     " ",      "\u0085", "\u00A0", "\u1680",
      "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
      "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};
  const auto rest = text.substr(position);
  for (const auto candidate : kWhitespace) {
    if (rest.substr(0, candidate.size()) == candidate) return candidate.size();
  }
  return 0;
}

std::string_view trimWhitespace(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const auto length = whitespaceLength(text, start);
    if (length == 0) break;
    start += length;
  }
  // A White_Space character begins with a byte that continues no other character, so one that
  // ends the text is found by trying each of its possible lengths.
  std::size_t end = text.size();
  for (bool trimmed = true; trimmed;) {
    trimmed = false;
    for (std::size_t length = 1; length <= 3 && length <= end - start; ++length) {
      if (whitespaceLength(text.substr(0, end), end - length) == length) {
        end -= length;
        trimmed = true;
        break;
      }
    }
  }
  return text.substr(start, end - start);
}

}  // namespace textnorm
