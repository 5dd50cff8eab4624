#include "platform/text/date_text.h"

#include <unicode/datefmt.h>
#include <unicode/fieldpos.h>
#include <unicode/locid.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/timezone.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/text/icu_strings.h"

namespace platform::text {
namespace {

icu::Locale localeOf(std::string_view localeId) {
  return localeId.empty() ? icu::Locale::getDefault() : icu::Locale(std::string(localeId).c_str());
}

std::string dateText(double unixSeconds, icu::DateFormat::EStyle dateStyle,
                     std::string_view localeId, std::string_view zoneId) {
  std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
      dateStyle, icu::DateFormat::kShort, localeOf(localeId)));
  if (!format || !std::isfinite(unixSeconds)) return {};
  if (!zoneId.empty()) format->adoptTimeZone(icu::TimeZone::createTimeZone(toUnicode(zoneId)));
  icu::UnicodeString text;
  format->format(unixSeconds * 1000.0, text);
  return toUtf8(text);
}

}  // namespace

std::string abbreviatedDateTimeText(double unixSeconds, std::string_view localeId,
                                    std::string_view zoneId) {
  return dateText(unixSeconds, icu::DateFormat::kMedium, localeId, zoneId);
}

std::string shortTimeText(double unixSeconds, std::string_view localeId, std::string_view zoneId) {
  return dateText(unixSeconds, icu::DateFormat::kNone, localeId, zoneId);
}

std::string minutesSecondsText(double seconds, std::string_view localeId) {
  // Beyond about 292 billion years a whole number of seconds no longer fits 64 bits.
  if (!std::isfinite(seconds) || seconds < 0 || seconds >= 9.2e18) return "—";
  const auto whole = static_cast<long long>(seconds);
  UErrorCode status = U_ZERO_ERROR;
  const icu::MeasureFormat format(localeOf(localeId), UMEASFMT_WIDTH_NUMERIC, status);
  if (U_FAILURE(status)) return {};
  const bool hours = whole >= 3600;
  std::vector<icu::Measure> parts;
  if (hours) {
    parts.emplace_back(icu::Formattable(static_cast<int64_t>(whole / 3600)),
                       icu::MeasureUnit::createHour(status), status);
  }
  const long long minutes = hours ? whole / 60 % 60 : whole / 60;
  parts.emplace_back(icu::Formattable(static_cast<int64_t>(minutes)),
                     icu::MeasureUnit::createMinute(status), status);
  parts.emplace_back(icu::Formattable(static_cast<int64_t>(whole % 60)),
                     icu::MeasureUnit::createSecond(status), status);
  icu::UnicodeString text;
  icu::FieldPosition ignored;
  format.formatMeasures(parts.data(), static_cast<int32_t>(parts.size()), text, ignored, status);
  if (U_FAILURE(status)) return {};
  return toUtf8(text);
}

}  // namespace platform::text
