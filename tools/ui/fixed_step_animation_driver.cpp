#include "tools/ui/fixed_step_animation_driver.h"

#include <QCoreApplication>

namespace sayl::tools {

void FixedStepAnimationDriver::advanceBy(qint64 milliseconds) {
  for (qint64 moved = 0; moved < milliseconds; moved += frameMilliseconds) {
    // Posted events only: what arrives from the X server keeps to its own time.
    QCoreApplication::sendPostedEvents();
    elapsed_ += frameMilliseconds;
    advance();
  }
  QCoreApplication::sendPostedEvents();
}

void FixedStepAnimationDriver::start() {
  elapsed_ = 0;
  QAnimationDriver::start();
}

}  // namespace sayl::tools
