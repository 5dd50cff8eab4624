#pragma once

#include <chrono>

namespace larkspur {

// The clock of the timing record's absolute times (pipeline start, first token): monotonic, so
// that their differences stay true across a change of the wall clock.
inline double absoluteTimeSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline double secondsSince(double start) { return absoluteTimeSeconds() - start; }

}  // namespace larkspur
