#pragma once

#include <QString>

#include <filesystem>
#include <string>

#include "app/recording/recent_dictation_details.h"

namespace sayl {

// The one line under a kept dictation: how it ended, the model, the microphone, its peak level
// and the application it was for, whichever are known, joined by middle dots.
QString detailsSummary(const RecentDictationDetails& details);

// A note up to its first blank line; the whole note when it has none.
std::string noteSummary(const std::string& note);

// Minutes and seconds in the locale's pattern, "0:07", as every view writes durations.
QString minuteSecondText(double seconds);

// An abbreviated date with a short time, in the user's locale, as every view writes dates.
QString shortDateTimeText(std::filesystem::file_time_type date);

}  // namespace sayl
