#include "app/ui/motion/timed_transition.h"

#include <QElapsedTimer>

#include <algorithm>

namespace sayl {
namespace {

long long steadyMilliseconds() {
  static const QElapsedTimer started = [] {
    QElapsedTimer timer;
    timer.start();
    return timer;
  }();
  return started.elapsed();
}

}  // namespace

TimedTransition::TimedTransition(QObject* parent)
    : TimedTransition(&steadyMilliseconds, parent) {}

TimedTransition::TimedTransition(Clock clock, QObject* parent)
    : QObject(parent), clock_(std::move(clock)) {
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(stepMilliseconds);
  connect(&timer_, &QTimer::timeout, this, &TimedTransition::step);
}

void TimedTransition::setTo(double to) {
  if (hasTarget_ && to == to_) return;
  to_ = to;
  Q_EMIT toChanged();
  if (!hasTarget_ || duration_ <= 0) {
    hasTarget_ = true;
    setValue(to);
    setRunning(false);
    return;
  }
  // From wherever the value stands, so that a target changed half-way turns without a jump.
  from_ = value_;
  startedAt_ = clock_();
  setRunning(true);
}

void TimedTransition::step() {
  const double progress =
      std::clamp(static_cast<double>(clock_() - startedAt_) / std::max(duration_, 1), 0.0, 1.0);
  setValue(progress >= 1 ? to_ : from_ + (to_ - from_) * easing_.valueForProgress(progress));
  if (progress >= 1) setRunning(false);
}

void TimedTransition::setValue(double value) {
  if (value == value_) return;
  value_ = value;
  Q_EMIT valueChanged();
}

void TimedTransition::setRunning(bool running) {
  if (running == timer_.isActive()) return;
  if (running)
    timer_.start();
  else
    timer_.stop();
  Q_EMIT runningChanged();
}

}  // namespace sayl
