#include "app/ui/motion/spring_curve.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sayl {

double SpringCurve::naturalFrequency() const { return 2 * std::numbers::pi / response; }

// Displacement x(t) of x'' + 2ζω0 x' + ω0² x = 0 with x(0) = 1, x'(0) = 0; progress is 1 − x.
double SpringCurve::progress(double seconds) const {
  if (seconds <= 0) return 0;
  const double w0 = naturalFrequency();
  const double zeta = std::max(dampingFraction, 0.0);
  double x = 0;
  if (zeta < 1) {
    const double wd = w0 * std::sqrt(1 - zeta * zeta);
    x = std::exp(-zeta * w0 * seconds) *
        (std::cos(wd * seconds) + zeta * w0 / wd * std::sin(wd * seconds));
  } else if (zeta == 1) {
    x = std::exp(-w0 * seconds) * (1 + w0 * seconds);
  } else {
    const double root = w0 * std::sqrt(zeta * zeta - 1);
    const double r1 = -zeta * w0 + root;
    const double r2 = -zeta * w0 - root;
    // c1 + c2 = 1 and r1 c1 + r2 c2 = 0.
    const double c1 = -r2 / (r1 - r2);
    const double c2 = r1 / (r1 - r2);
    x = c1 * std::exp(r1 * seconds) + c2 * std::exp(r2 * seconds);
  }
  return 1 - x;
}

double SpringCurve::settleTime(double tolerance) const {
  const double w0 = naturalFrequency();
  const double zeta = std::max(dampingFraction, 1e-6);
  if (zeta < 1) {
    // The displacement never leaves the envelope e^(−ζω0 t) / sqrt(1 − ζ²).
    const double bound = std::log(1 / (tolerance * std::sqrt(1 - zeta * zeta))) / (zeta * w0);
    return std::max(bound, 0.0);
  }
  // Critically and over-damped springs approach rest without crossing it: the first time within
  // the tolerance is the last.
  double low = 0;
  double high = response;
  while (1 - progress(high) > tolerance) high *= 2;
  for (int step = 0; step < 60; ++step) {
    const double middle = (low + high) / 2;
    (1 - progress(middle) > tolerance ? low : high) = middle;
  }
  return high;
}

}  // namespace sayl
