#include "app/text/dictated_text.h"

#include <unicode/utf8.h>

namespace sayl {
namespace {

bool isLineBreak(UChar32 character) {
  return character == U'\n' || character == U'\r' || character == 0x85 || character == 0x2028 ||
         character == 0x2029;
}

bool isControl(UChar32 character) {
  return character < 0x20 || (character >= 0x7F && character <= 0x9F);
}

}  // namespace

std::string dictatedText(std::string_view text, bool intoTerminal) {
  std::string result;
  result.reserve(text.size());
  const auto length = static_cast<int32_t>(text.size());
  bool afterCarriageReturn = false;
  for (int32_t index = 0; index < length;) {
    const int32_t start = index;
    UChar32 character = 0;
    U8_NEXT(text.data(), index, length, character);
    const std::string_view bytes = text.substr(start, index - start);
    const bool carriageReturn = character == U'\r';
    if (character == 0x1B) {
      // An escape sequence loses its introducer; what follows it is plain text.
    } else if (!intoTerminal) {
      result += bytes;
    } else if (isLineBreak(character)) {
      // CR LF is one line break.
      if (!(afterCarriageReturn && character == U'\n')) result += ' ';
    } else if (character == U'\t' || (character >= 0 && !isControl(character))) {
      result += bytes;
    }
    afterCarriageReturn = carriageReturn;
  }
  return result;
}

}  // namespace sayl
