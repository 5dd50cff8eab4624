#pragma once

#include <algorithm>

#include "platform/clock/clock.h"

namespace sayl {

// The time allowed for work on a recording: `base`, or four times the recording's length when
// that is more, so that long recordings are not abandoned while they are still being decoded. A
// negative or unknown (NaN) length counts as none.
inline platform::clock::Duration processingLimit(platform::clock::Duration base,
                                                 double recordingSeconds) {
  const double seconds = recordingSeconds > 0 ? recordingSeconds : 0;
  return std::max(base, platform::clock::seconds(4 * seconds));
}

}  // namespace sayl
