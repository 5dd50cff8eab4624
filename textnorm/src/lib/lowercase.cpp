#include "textnorm/src/lib/lowercase.h"

#include <unicode/ucasemap.h>

#include <climits>
#include <optional>

#include "platform/text/utf8.h"

namespace textnorm {

namespace {

// Opened once: lower-casing with it only reads it, so every thread may share it.
const UCaseMap* rootCaseMap() {
  static const UCaseMap* const map = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap* opened = ucasemap_open("", U_FOLD_CASE_DEFAULT, &status);
    return U_SUCCESS(status) ? opened : nullptr;
  }();
  return map;
}

bool isPrivateUse(char32_t scalar) {
  return (scalar >= 0xE000 && scalar <= 0xF8FF) || (scalar >= 0xF0000 && scalar <= 0xFFFFD) ||
         (scalar >= 0x100000 && scalar <= 0x10FFFD);
}

// ASCII text, the common case of dictation, lower-cases byte by byte exactly as ICU would;
// private-use characters (the engine's placeholders for protected words) have no case at all.
std::optional<std::string> simpleLowercase(std::string_view text) {
  // Every span the rule classes are offered passes through here, so the bytes are written in
  // place rather than appended one by one.
  std::string out(text);
  for (std::size_t offset = 0; offset < out.size();) {
    const char c = out[offset];
    if (static_cast<unsigned char>(c) < 0x80) {
      if (c >= 'A' && c <= 'Z') out[offset] = static_cast<char>(c - 'A' + 'a');
      ++offset;
      continue;
    }
    const auto decoded = platform::text::utf8CharacterAt(text, offset);
    if (!isPrivateUse(decoded.scalar)) return std::nullopt;
    offset += decoded.length;
  }
  return out;
}

}  // namespace

std::string lowercase(std::string_view text) {
  if (std::optional<std::string> simple = simpleLowercase(text)) return std::move(*simple);
  if (text.size() > INT32_MAX / 3) return std::string(text);
  const UCaseMap* map = rootCaseMap();
  if (map == nullptr) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  // Lower-casing grows UTF-8 by at most half again (U+0130 -> "i" + U+0307); three times is
  // always enough.
  std::string out(text.size() * 3, '\0');
  const int32_t length =
      ucasemap_utf8ToLower(map, out.data(), static_cast<int32_t>(out.size()), text.data(),
                           static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return std::string(text);
  out.resize(static_cast<std::size_t>(length));
  return out;
}

}  // namespace textnorm
