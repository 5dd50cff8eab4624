#include "app/ui/history/date_groups.h"

#include <unicode/basictz.h>
#include <unicode/timezone.h>

#include <cmath>
#include <cstdint>

#include "platform/text/icu_strings.h"

namespace sayl {

struct DateSectionRule::Zone {
  std::unique_ptr<icu::TimeZone> timeZone;
};

namespace {

constexpr double kMillisPerDay = 86'400'000.0;

double millisOf(Date date) { return secondsSince1970(date) * 1000.0; }

}  // namespace

std::string_view dateSectionTitle(DateSection section) {
  switch (section) {
    case DateSection::today:
      return "Today";
    case DateSection::yesterday:
      return "Yesterday";
    case DateSection::previousSevenDays:
      return "Previous 7 Days";
    case DateSection::older:
      break;
  }
  return "Older";
}

DateSectionRule::DateSectionRule(Date now, std::string_view zoneId) : zone_(new Zone) {
  zone_->timeZone.reset(zoneId.empty()
                            ? icu::TimeZone::createDefault()
                            : icu::TimeZone::createTimeZone(platform::text::toUnicode(zoneId)));
  const double nowMillis = millisOf(now);
  today_ = localDay(nowMillis);
  if (!std::isfinite(nowMillis)) return;

  // The same clock time on the calendar day seven days back. Counted on the local calendar, not
  // by adding hours or by the calendar's own arithmetic: a day a zone skipped still counts as a
  // day, as it does on a wall calendar.
  const auto* zone = dynamic_cast<const icu::BasicTimeZone*>(zone_->timeZone.get());
  if (!zone) return;
  const double nowLocal = nowMillis + offsetAt(nowMillis);
  const double clockTime = nowLocal - static_cast<double>(today_) * kMillisPerDay;
  const double boundaryLocal = static_cast<double>(today_ - 7) * kMillisPerDay + clockTime;
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t raw = 0;
  std::int32_t daylight = 0;
  // A clock time that occurs twice (the hour the clocks go back) is read as its first
  // occurrence; one that never occurs (the hour they skip) with the offset before the change.
  zone->getOffsetFromLocal(boundaryLocal, UCAL_TZ_LOCAL_FORMER, UCAL_TZ_LOCAL_FORMER, raw, daylight,
                           status);
  if (U_FAILURE(status)) return;
  hasWeekBoundary_ = true;
  weekBoundary_ = boundaryLocal - raw - daylight;
}

DateSectionRule::~DateSectionRule() = default;

double DateSectionRule::offsetAt(double millis) const {
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t raw = 0;
  std::int32_t daylight = 0;
  zone_->timeZone->getOffset(millis, false, raw, daylight, status);
  return U_FAILURE(status) ? 0 : raw + daylight;
}

long long DateSectionRule::localDay(double millis) const {
  return static_cast<long long>(std::floor((millis + offsetAt(millis)) / kMillisPerDay));
}

DateSection DateSectionRule::sectionOf(Date date) const {
  const double millis = millisOf(date);
  if (!std::isfinite(millis)) return DateSection::older;
  const long long day = localDay(millis);
  if (day == today_) return DateSection::today;
  if (day == today_ - 1) return DateSection::yesterday;
  if (hasWeekBoundary_ && millis > weekBoundary_) return DateSection::previousSevenDays;
  return DateSection::older;
}

}  // namespace sayl
