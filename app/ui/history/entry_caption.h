#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "app/history/date.h"

namespace sayl {

// "42s" below a minute, else whole minutes and seconds ("2m 5s"); no hours field. Truncates
// toward zero. A duration that is not finite, or too large to count, reads "—".
std::string durationText(double seconds);

// The number of maximal runs of non-white-space characters (line breaks separate words).
std::size_t wordCount(std::string_view text);
// "1 word", "0 words", "12 words".
std::string wordCountText(std::string_view text);

// The date in the locale's abbreviated date style with its short time style, in the user's
// time zone. `localeId` empty means the user's locale.
std::string entryDateText(Date date, std::string_view localeId = {}, std::string_view zoneId = {});

}  // namespace sayl
