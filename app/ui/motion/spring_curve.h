#pragma once

namespace sayl {

// A spring animation as response and damping fraction: the closed-form motion of a damped
// oscillator released one unit away from rest (natural frequency 2π / response, damping ratio
// the fraction), read as the progress from 0 towards 1. The shared springs of the views are
// values of this type, so their timing is the same in C++ and in QML.
struct SpringCurve {
  double response = 0.5;
  double dampingFraction = 1.0;

  double naturalFrequency() const;
  // The progress at `seconds` after the start: 0 at the start, 1 at rest; an underdamped spring
  // passes 1 and swings back.
  double progress(double seconds) const;
  // Seconds after which the distance from rest stays below `tolerance` for good.
  double settleTime(double tolerance = 0.001) const;

  friend bool operator==(const SpringCurve&, const SpringCurve&) = default;
};

// The three springs every view shares.
namespace Motion {
inline constexpr SpringCurve settle{.response = 0.46, .dampingFraction = 0.86};
inline constexpr SpringCurve press{.response = 0.26, .dampingFraction = 0.6};
inline constexpr SpringCurve springBack{.response = 0.44, .dampingFraction = 0.7};
}  // namespace Motion

}  // namespace sayl
