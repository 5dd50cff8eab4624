#include "app/ui/history/entry_caption.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

#include "platform/text/icu_strings.h"
#include "platform/text/number_text.h"

namespace sayl {

std::string durationText(double seconds) {
  // Beyond about 292 billion years a whole number of seconds no longer fits 64 bits.
  if (!std::isfinite(seconds) || std::fabs(seconds) >= 9.2e18) return "—";
  const long long whole = static_cast<long long>(seconds);
  if (whole < 60) return platform::text::integerText(whole) + "s";
  return platform::text::integerText(whole / 60) + "m " + platform::text::integerText(whole % 60) +
         "s";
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
  const icu::Locale locale =
      localeId.empty() ? icu::Locale::getDefault() : icu::Locale(std::string(localeId).c_str());
  std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
      icu::DateFormat::kMedium, icu::DateFormat::kShort, locale));
  if (!format) return {};
  if (!zoneId.empty()) {
    format->adoptTimeZone(icu::TimeZone::createTimeZone(platform::text::toUnicode(zoneId)));
  }
  icu::UnicodeString text;
  format->format(secondsSince1970(date) * 1000.0, text);
  return platform::text::toUtf8(text);
}

}  // namespace sayl
