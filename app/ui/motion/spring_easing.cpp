#include "app/ui/motion/spring_easing.h"

#include <cmath>

namespace sayl {
namespace {

template <const SpringCurve& Spring>
qreal sharedSpringProgress(qreal fraction) {
  static const double settle = Spring.settleTime();
  return Spring.progress(fraction * settle);
}

}  // namespace

QEasingCurve springEasing(const SpringCurve& spring) {
  QEasingCurve curve;
  if (spring == Motion::settle) {
    curve.setCustomType(&sharedSpringProgress<Motion::settle>);
  } else if (spring == Motion::press) {
    curve.setCustomType(&sharedSpringProgress<Motion::press>);
  } else if (spring == Motion::springBack) {
    curve.setCustomType(&sharedSpringProgress<Motion::springBack>);
  } else {
    curve.setType(QEasingCurve::OutCubic);
  }
  return curve;
}

int springDurationMs(const SpringCurve& spring) {
  return static_cast<int>(std::lround(spring.settleTime() * 1000));
}

}  // namespace sayl
