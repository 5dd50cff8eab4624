#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>

#include "platform/clock/clock.h"

namespace platform::clock {

class AlarmQueue;

// A clock that moves only when a test moves it. Alarms fire synchronously on the thread that
// advances the clock, in deadline order, and now() reads each alarm's deadline while its
// callback runs. An alarm whose deadline has already passed when it is set fires at the next
// advance. Threads blocked in sleepUntil wake when another thread advances past their deadline.
// All operations are thread-safe; time never goes back.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(Instant start = Instant{});

  Instant now() const override;
  std::unique_ptr<Alarm> alarmAt(Instant deadline, std::function<void()> fire) override;

  // Moves time forward, firing every alarm due on the way, including alarms that a callback sets
  // within the span.
  void advance(Duration by);
  void advanceTo(Instant target);

  std::size_t pendingAlarmCount() const;
  std::optional<Instant> nextAlarmDeadline() const;

 private:
  void moveNowTo(Instant at);

  std::atomic<Duration::rep> now_;
  const std::shared_ptr<AlarmQueue> alarms_;
};

}  // namespace platform::clock
