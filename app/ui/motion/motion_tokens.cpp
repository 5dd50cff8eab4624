#include "app/ui/motion/motion_tokens.h"

#include "app/ui/motion/spring_easing.h"

namespace sayl {

QEasingCurve MotionTokens::settle() const { return springEasing(Motion::settle); }
int MotionTokens::settleDuration() const { return springDurationMs(Motion::settle); }
QEasingCurve MotionTokens::press() const { return springEasing(Motion::press); }
int MotionTokens::pressDuration() const { return springDurationMs(Motion::press); }
QEasingCurve MotionTokens::springBack() const { return springEasing(Motion::springBack); }
int MotionTokens::springBackDuration() const { return springDurationMs(Motion::springBack); }

}  // namespace sayl
