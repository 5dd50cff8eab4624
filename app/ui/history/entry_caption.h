#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "app/history/date.h"

namespace sayl {

// Minutes and seconds in the locale's numeric duration pattern ("0:42", "2:05", "1:02:05"), as
// every view writes durations. Truncates toward zero. A duration that is negative, not finite or
// too large to count reads "—". `localeId` empty means the user's locale.
std::string durationText(double seconds, std::string_view localeId = {});

// The number of maximal runs of non-white-space characters (line breaks separate words).
std::size_t wordCount(std::string_view text);
// "1 word", "0 words", "12 words".
std::string wordCountText(std::string_view text);

// The date in the locale's abbreviated date style with its short time style, in the user's
// time zone, as every view writes dates. `localeId` empty means the user's locale.
std::string entryDateText(Date date, std::string_view localeId = {}, std::string_view zoneId = {});

}  // namespace sayl
