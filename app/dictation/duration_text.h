#pragma once

#include <string>

#include "platform/clock/clock.h"

namespace sayl {

// A duration as log lines show it: seconds with at least one decimal, "0.3 seconds",
// "1.0 seconds".
std::string durationText(platform::clock::Duration duration);

}  // namespace sayl
