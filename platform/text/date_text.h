#pragma once

#include <string>
#include <string_view>

// Dates and durations the way the user's locale writes them, for what a person reads (never for
// files, logs or protocols): every view shows them in these forms, so one screen never writes a
// date or a duration differently from another. An empty locale or time-zone identifier means the
// process's own.
namespace platform::text {

// The abbreviated date with the shortened time: "Jun 16, 2026, 10:00 PM" in en_US,
// "16.06.2026, 22:00" in de_DE.
std::string abbreviatedDateTimeText(double unixSeconds, std::string_view localeId = {},
                                    std::string_view zoneId = {});

// The shortened time alone: "10:00 PM" in en_US, "22:00" in de_DE.
std::string shortTimeText(double unixSeconds, std::string_view localeId = {},
                          std::string_view zoneId = {});

// Minutes and seconds, with the hours in front when there are any, in the locale's numeric
// duration pattern: "0:42", "2:05", "1:02:05". Seconds are truncated toward zero; a negative or
// unreadable duration reads as none ("—").
std::string minutesSecondsText(double seconds, std::string_view localeId = {});

}  // namespace platform::text
