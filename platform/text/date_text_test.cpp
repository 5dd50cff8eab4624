#include "platform/text/date_text.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::text {
namespace {

// Tuesday 2026-06-16 22:00:00 UTC.
constexpr double kEvening = 1781647200;

struct DateCase {
  const char* locale;
  const char* zone;
  const char* dateTime;
  const char* time;
};

// The forms the locale data of ICU gives (CLDR 42 puts a narrow no-break space before "PM").
TEST(DateText, WritesTheAbbreviatedDateAndTheShortenedTimeOfTheLocale) {
  const DateCase cases[] = {
      {"en_US", "UTC", "Jun 16, 2026, 10:00\u202FPM", "10:00\u202FPM"},
      {"en_GB", "UTC", "16 Jun 2026, 22:00", "22:00"},
      {"de_DE", "UTC", "16.06.2026, 22:00", "22:00"},
      {"de_DE", "Europe/Berlin", "17.06.2026, 00:00", "00:00"},
  };
  for (const DateCase& c : cases) {
    EXPECT_EQ(abbreviatedDateTimeText(kEvening, c.locale, c.zone), c.dateTime) << c.locale;
    EXPECT_EQ(shortTimeText(kEvening, c.locale, c.zone), c.time) << c.locale;
  }
}

struct DurationCase {
  double seconds;
  const char* locale;
  const char* text;
};

TEST(DateText, WritesDurationsAsMinutesAndSecondsInTheLocalesPattern) {
  const DurationCase cases[] = {
      {0, "en_US", "0:00"},        {42.9, "en_US", "0:42"},     {60, "en_US", "1:00"},
      {125, "en_US", "2:05"},      {3599, "en_US", "59:59"},    {3725, "en_US", "1:02:05"},
      {125, "de_DE", "2:05"},      {125, "fi_FI", "2.05"},      {-1, "en_US", "—"},
      {1.0 / 0.0, "en_US", "—"},
  };
  for (const DurationCase& c : cases) {
    EXPECT_EQ(minutesSecondsText(c.seconds, c.locale), c.text) << c.seconds << " " << c.locale;
  }
}

}  // namespace
}  // namespace platform::text
