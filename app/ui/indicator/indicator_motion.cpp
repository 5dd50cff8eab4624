#include "app/ui/indicator/indicator_motion.h"

#include <cmath>

namespace sayl {
namespace {

qreal indicatorStatusProgress(qreal fraction) {
  static const double settle = kIndicatorStatusSpring.settleTime();
  return kIndicatorStatusSpring.progress(fraction * settle);
}

}  // namespace

QEasingCurve indicatorStatusEasing() {
  QEasingCurve curve;
  curve.setCustomType(&indicatorStatusProgress);
  return curve;
}

int indicatorStatusDurationMs() {
  return static_cast<int>(std::lround(kIndicatorStatusSpring.settleTime() * 1000));
}

}  // namespace sayl
