#pragma once

namespace sayl {

// What decides whether an ambient animation's clock ticks.
struct AmbientPauseInputs {
  bool paused = false;              // the owner's explicit pause
  bool reduceMotionSystem = false;  // the desktop asks for less motion
  bool reduceMotionForced = false;  // the application forces it
  bool pausesInBackground = false;
  bool offscreen = false;  // rendered offscreen: window and activity do not count
  bool windowActive = true;
  bool windowVisible = true;
  bool userIdle = false;  // nobody has touched the application for a while
};

bool ambientClockPaused(const AmbientPauseInputs& inputs);

// The time value every ambient animation draws at: wall-clock seconds since 1 January 2001 UTC
// modulo 3600, so all of them share one phase; 12.0, a still frame, under reduced motion.
double ambientTimeValue(double secondsSinceReferenceDate, bool reduceMotion);

// Seconds since 1 January 2001 00:00 UTC for a Unix time in milliseconds.
double secondsSinceReferenceDate(long long unixMilliseconds);

}  // namespace sayl
