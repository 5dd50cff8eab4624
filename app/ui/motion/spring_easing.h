#pragma once

#include <QEasingCurve>

#include "app/ui/motion/spring_curve.h"

namespace sayl {

// A shared spring as a Qt easing curve over its settle time: an animation of
// `springDurationMs(spring)` milliseconds with `springEasing(spring)` moves like the spring.
// Only the three shared springs have curves (Qt takes a plain function for custom easing).
QEasingCurve springEasing(const SpringCurve& spring);
int springDurationMs(const SpringCurve& spring);

}  // namespace sayl
