#include "app/ui/motion/ambient_clock.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

#include "app/ui/motion/ambient_clock_rule.h"
#include "app/ui/motion/desktop_accessibility.h"
#include "app/ui/motion/user_activity.h"

namespace sayl {
namespace {

DesktopAccessibility* sharedClockAccessibility = nullptr;
UserActivity* sharedClockActivity = nullptr;

}  // namespace

AmbientClock::AmbientClock(QObject* parent)
    : AmbientClock(sharedClockAccessibility, sharedClockActivity,
                   &QDateTime::currentMSecsSinceEpoch, parent) {}

AmbientClock::AmbientClock(DesktopAccessibility* accessibility, UserActivity* activity,
                           WallClock wallClock, QObject* parent)
    : QObject(parent),
      accessibility_(accessibility),
      activity_(activity),
      wallClock_(std::move(wallClock)) {
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &AmbientClock::tick);
  if (accessibility_)
    connect(accessibility_, &DesktopAccessibility::changed, this, [this] { update(); });
  if (activity_) connect(activity_, &UserActivity::idleChanged, this, [this] { update(); });
  connect(this, &AmbientClock::inputsChanged, this, &AmbientClock::update);
  update();
}

void AmbientClock::setSharedAccessibility(DesktopAccessibility* accessibility) {
  sharedClockAccessibility = accessibility;
}

void AmbientClock::setSharedUserActivity(UserActivity* activity) { sharedClockActivity = activity; }

void AmbientClock::setFps(double fps) {
  if (fps_ == fps) return;
  fps_ = fps;
  Q_EMIT inputsChanged();
}

void AmbientClock::setInput(bool& field, bool value) {
  if (field == value) return;
  field = value;
  Q_EMIT inputsChanged();
}

void AmbientClock::setPausesInBackground(bool value) { setInput(pausesInBackground_, value); }
void AmbientClock::setPaused(bool value) { setInput(paused_, value); }
void AmbientClock::setOffscreen(bool value) { setInput(offscreen_, value); }
void AmbientClock::setWindowActive(bool value) { setInput(windowActive_, value); }
void AmbientClock::setWindowVisible(bool value) { setInput(windowVisible_, value); }

bool AmbientClock::reduceMotion() const { return accessibility_ && accessibility_->reduceMotion(); }

void AmbientClock::tick() {
  const double value = ambientTimeValue(secondsSinceReferenceDate(wallClock_()), reduceMotion());
  if (value == time_) return;
  time_ = value;
  Q_EMIT timeChanged();
}

void AmbientClock::update() {
  const bool paused = ambientClockPaused({
      .paused = paused_,
      .reduceMotionSystem = accessibility_ && accessibility_->reduceMotionSystem(),
      .reduceMotionForced = accessibility_ && accessibility_->reduceMotionForced(),
      .pausesInBackground = pausesInBackground_,
      .offscreen = offscreen_,
      .windowActive = windowActive_,
      .windowVisible = windowVisible_,
      .userIdle = activity_ && activity_->idle(),
  });
  const bool wasRunning = timer_.isActive();
  // Resuming takes the current wall-clock phase, not the one it stopped at; a stopped clock under
  // reduced motion shows its still frame.
  tick();
  if (paused) {
    timer_.stop();
  } else {
    timer_.start(static_cast<int>(std::ceil(1000.0 / std::max(fps_, 1.0))));
  }
  if (wasRunning != timer_.isActive()) Q_EMIT runningChanged();
}

}  // namespace sayl
