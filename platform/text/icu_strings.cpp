#include "platform/text/icu_strings.h"

#include <unicode/utf8.h>

namespace platform::text {

icu::UnicodeString toUnicode(std::string_view text) {
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
  std::string result;
  text.toUTF8String(result);
  return result;
}

UChar32 firstScalar(std::string_view text) {
  if (text.empty()) return -1;
  int32_t index = 0;
  UChar32 scalar = 0;
  U8_NEXT(text.data(), index, static_cast<int32_t>(text.size()), scalar);
  return scalar;
}

}  // namespace platform::text
