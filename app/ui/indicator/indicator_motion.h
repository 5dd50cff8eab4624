#pragma once

#include <QEasingCurve>

#include "app/ui/motion/spring_curve.h"

namespace sayl {

// How the pill comes and goes when the dictation's status changes: a quick spring without
// overshoot.
inline constexpr SpringCurve kIndicatorStatusSpring{.response = 0.24, .dampingFraction = 1.0};

QEasingCurve indicatorStatusEasing();
int indicatorStatusDurationMs();

}  // namespace sayl
