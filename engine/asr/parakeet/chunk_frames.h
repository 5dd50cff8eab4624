#pragma once

#include <cmath>
#include <cstdint>

// Times of the chunked path in whole units. Seconds are converted once, rounded to the
// microsecond, and every comparison after that is on integers: with floating point a gap of
// 2.32 s would count as 28 frames of 80 ms (2.32 / 0.08 = 28.999…), not 29.
namespace corvane::chunk_frames {

inline constexpr std::int64_t microsecondsPerFrame = 80'000;
inline constexpr std::int64_t microsecondsPerSecond = 1'000'000;

// Seconds as whole microseconds; not-a-number and negative times read as 0, and times beyond a
// thousand years are capped so later arithmetic cannot overflow.
inline std::int64_t microseconds(double seconds) {
  constexpr double cap = 3.2e16;
  if (!(seconds > 0)) return 0;
  const double value = seconds * static_cast<double>(microsecondsPerSecond);
  return value >= cap ? static_cast<std::int64_t>(cap) : std::llround(value);
}

// Whole frames in `seconds`, truncated.
inline std::int64_t wholeFrames(double seconds) {
  return microseconds(seconds) / microsecondsPerFrame;
}

// Frames in `seconds`, rounded to the nearest, halves away from zero.
inline std::int64_t nearestFrames(double seconds) {
  return (microseconds(seconds) + microsecondsPerFrame / 2) / microsecondsPerFrame;
}

}  // namespace corvane::chunk_frames
