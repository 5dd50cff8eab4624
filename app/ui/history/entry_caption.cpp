#include "app/ui/history/entry_caption.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "platform/text/date_text.h"
#include "platform/text/icu_strings.h"
#include "platform/text/number_text.h"

namespace sayl {

std::string durationText(double seconds, std::string_view localeId) {
  return platform::text::minutesSecondsText(seconds, localeId);
}

std::size_t wordCount(std::string_view text) {
  const icu::UnicodeString unicode = platform::text::toUnicode(text);
  std::size_t count = 0;
  bool inWord = false;
  for (std::int32_t index = 0; index < unicode.length();) {
    const UChar32 scalar = unicode.char32At(index);
    index = unicode.moveIndex32(index, 1);
    const bool space = u_isUWhiteSpace(scalar);
    if (!space && !inWord) ++count;
    inWord = !space;
  }
  return count;
}

std::string wordCountText(std::string_view text) {
  const std::size_t count = wordCount(text);
  return platform::text::integerText(static_cast<long long>(count)) +
         (count == 1 ? " word" : " words");
}

std::string entryDateText(Date date, std::string_view localeId, std::string_view zoneId) {
  return platform::text::abbreviatedDateTimeText(secondsSince1970(date), localeId, zoneId);
}

}  // namespace sayl
