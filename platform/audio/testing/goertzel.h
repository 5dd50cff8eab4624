#pragma once

#include <cmath>
#include <numbers>
#include <span>

namespace platform::audio::testing {

// The power of one frequency in a block of samples (the Goertzel filter), normalised so that a
// full-scale sine at that frequency gives about 0.25 whatever the block's length.
inline double goertzelPower(std::span<const float> samples, double frequency, double sampleRate) {
  if (samples.empty()) return 0;
  const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / sampleRate);
  double previous = 0, beforePrevious = 0;
  for (float sample : samples) {
    const double current = sample + coefficient * previous - beforePrevious;
    beforePrevious = previous;
    previous = current;
  }
  const double power = previous * previous + beforePrevious * beforePrevious -
                       coefficient * previous * beforePrevious;
  const double n = static_cast<double>(samples.size());
  return power / (n * n);
}

}  // namespace platform::audio::testing
