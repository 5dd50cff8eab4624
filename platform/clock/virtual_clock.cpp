#include "platform/clock/virtual_clock.h"

#include "platform/clock/alarm_queue.h"

namespace platform::clock {

VirtualClock::VirtualClock(Instant start)
    : now_(start.sinceOrigin.count()), alarms_(AlarmQueue::create()) {}

Instant VirtualClock::now() const { return Instant{Duration(now_.load())}; }

std::unique_ptr<Alarm> VirtualClock::alarmAt(Instant deadline, std::function<void()> fire) {
  return alarms_->add(deadline, std::move(fire)).alarm;
}

void VirtualClock::advance(Duration by) { advanceTo(now() + by); }

void VirtualClock::advanceTo(Instant target) {
  while (auto firing = alarms_->takeDue(target)) {
    moveNowTo(firing->deadline());
    firing->run();
  }
  moveNowTo(target);
}

std::size_t VirtualClock::pendingAlarmCount() const { return alarms_->size(); }

std::optional<Instant> VirtualClock::nextAlarmDeadline() const {
  return alarms_->earliestDeadline();
}

void VirtualClock::moveNowTo(Instant at) {
  auto current = now_.load();
  while (current < at.sinceOrigin.count() &&
         !now_.compare_exchange_weak(current, at.sinceOrigin.count())) {
  }
}

}  // namespace platform::clock
