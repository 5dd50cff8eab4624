#include "platform/text/language_recognizer.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>

namespace platform::text {

std::optional<std::string> dominantLanguage(std::string_view text) {
  enum Script { han, kana, thai, lao, myanmar, other, scriptCount };
  std::array<std::size_t, scriptCount> letters{};
  std::int32_t at = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  while (at < length) {
    UChar32 scalar = 0;
    U8_NEXT(text.data(), at, length, scalar);
    if (scalar < 0 || !u_isalpha(scalar)) continue;
    UErrorCode status = U_ZERO_ERROR;
    switch (uscript_getScript(scalar, &status)) {
      case USCRIPT_HAN:
        ++letters[han];
        break;
      case USCRIPT_HIRAGANA:
      case USCRIPT_KATAKANA:
        ++letters[kana];
        break;
      case USCRIPT_THAI:
        ++letters[thai];
        break;
      case USCRIPT_LAO:
        ++letters[lao];
        break;
      case USCRIPT_MYANMAR:
        ++letters[myanmar];
        break;
      case USCRIPT_COMMON:
      case USCRIPT_INHERITED:
        break;
      default:
        ++letters[other];
    }
  }
  // Japanese mixes Han with kana, so the two count as one script when kana is present.
  const std::size_t cjk = letters[han] + letters[kana];
  const std::size_t best =
      std::max({cjk, letters[thai], letters[lao], letters[myanmar], letters[other]});
  if (best == 0 || letters[other] == best) return std::nullopt;
  if (cjk == best) return letters[kana] > 0 ? "ja" : "zh";
  if (letters[thai] == best) return "th";
  if (letters[lao] == best) return "lo";
  return "my";
}

}  // namespace platform::text
