#include "app/ui/motion/ambient_clock_rule.h"

#include <cmath>

namespace sayl {

bool ambientClockPaused(const AmbientPauseInputs& inputs) {
  if (inputs.paused || inputs.reduceMotionSystem || inputs.reduceMotionForced) return true;
  if (!inputs.pausesInBackground || inputs.offscreen) return false;
  if (!inputs.windowActive || !inputs.windowVisible) return true;
  // A window left alone on the desktop: its motion resumes with the next touch of the user.
  return inputs.userIdle;
}

double ambientTimeValue(double secondsSinceReferenceDate, bool reduceMotion) {
  if (reduceMotion) return 12.0;
  return std::fmod(secondsSinceReferenceDate, 3600.0);
}

double secondsSinceReferenceDate(long long unixMilliseconds) {
  constexpr long long kReferenceDateUnixSeconds = 978307200;
  return static_cast<double>(unixMilliseconds - kReferenceDateUnixSeconds * 1000) / 1000.0;
}

}  // namespace sayl
