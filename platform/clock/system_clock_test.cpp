#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock/clock.h"

namespace platform::clock {
namespace {

using std::chrono::milliseconds;

// Collects the names of fired alarms and lets the test wait for a number of them.
class FiredLog {
 public:
  void add(int name) {
    std::lock_guard lock(mutex_);
    names_.push_back(name);
    changed_.notify_all();
  }

  std::vector<int> waitFor(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return names_.size() >= count; });
    return names_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> names_;
};

class SystemClockTest : public testing::TestWithParam<ClockKind> {
 protected:
  Clock& clock() {
    return GetParam() == ClockKind::continuous ? continuousClock() : suspendingClock();
  }
};

TEST_P(SystemClockTest, FiresAlarmsInDeadlineOrderOnItsOwnThread) {
  FiredLog log;
  const auto start = clock().now();
  std::vector<std::thread::id> firingThreads(3);
  auto alarmNamed = [&](int name, milliseconds after) {
    return clock().alarmAt(start + after, [&, name] {
      firingThreads[name - 1] = std::this_thread::get_id();
      log.add(name);
    });
  };
  const auto third = alarmNamed(3, milliseconds(30));
  const auto first = alarmNamed(1, milliseconds(10));
  const auto second = alarmNamed(2, milliseconds(20));

  EXPECT_EQ(log.waitFor(3), (std::vector{1, 2, 3}));
  EXPECT_NE(firingThreads[0], std::this_thread::get_id());
  EXPECT_GE(clock().now(), start + milliseconds(30));
}

TEST_P(SystemClockTest, CancelledAlarmNeverFires) {
  FiredLog log;
  const auto start = clock().now();
  auto cancelled = clock().alarmAt(start + milliseconds(5), [&] { log.add(1); });
  const auto destroyed = clock().alarmAt(start + milliseconds(5), [&] { log.add(2); });
  const auto sentinel = clock().alarmAt(start + milliseconds(20), [&] { log.add(3); });
  cancelled->cancel();
  clock().alarmAt(start + milliseconds(5), [&] { log.add(4); }).reset();

  EXPECT_EQ(log.waitFor(2), (std::vector{2, 3}));
}

TEST_P(SystemClockTest, AlarmPastItsDeadlineFiresSoonAfterBeingSet) {
  FiredLog log;
  const auto alarm = clock().alarmAt(clock().now() - milliseconds(5), [&] { log.add(1); });
  EXPECT_EQ(log.waitFor(1), std::vector{1});
}

TEST_P(SystemClockTest, CallbackMayCancelItsOwnAlarm) {
  std::unique_ptr<Alarm> alarm;
  std::promise<void> assigned;
  std::promise<void> cancelledInside;
  alarm = clock().alarmAt(clock().now(), [&, ready = assigned.get_future().share()] {
    ready.wait();
    alarm->cancel();
    cancelledInside.set_value();
  });
  assigned.set_value();
  cancelledInside.get_future().wait();
  alarm.reset();
}

TEST_P(SystemClockTest, CancelWaitsForTheRunningCallbackToFinish) {
  std::promise<void> started;
  std::promise<void> release;
  std::atomic<bool> finished{false};
  auto alarm = clock().alarmAt(clock().now(), [&, go = release.get_future().share()] {
    started.set_value();
    go.wait();
    finished = true;
  });
  started.get_future().wait();

  bool finishedWhenCancelReturned = false;
  std::thread canceller([&] {
    alarm->cancel();
    finishedWhenCancelReturned = finished;
  });
  // Give the canceller time to block in cancel(); the outcome does not depend on it.
  std::this_thread::sleep_for(milliseconds(20));
  release.set_value();
  canceller.join();

  EXPECT_TRUE(finishedWhenCancelReturned);
}

TEST_P(SystemClockTest, SleepUntilReturnsTrueAtTheDeadline) {
  const auto deadline = clock().now() + milliseconds(2);
  EXPECT_TRUE(clock().sleepUntil(deadline));
  EXPECT_GE(clock().now(), deadline);
}

TEST_P(SystemClockTest, SleepUntilReturnsFalseWhenStoppedFirst) {
  std::stop_source stop;
  std::promise<bool> slept;
  std::thread sleeper(
      [&] { slept.set_value(clock().sleepFor(std::chrono::hours(1), stop.get_token())); });
  stop.request_stop();
  sleeper.join();
  EXPECT_FALSE(slept.get_future().get());
}

TEST_P(SystemClockTest, SleepWithAStopAlreadyRequestedReturnsFalseAtOnce) {
  std::stop_source stop;
  stop.request_stop();
  EXPECT_FALSE(clock().sleepFor(std::chrono::hours(1), stop.get_token()));
}

INSTANTIATE_TEST_SUITE_P(BothKinds, SystemClockTest,
                         testing::Values(ClockKind::continuous, ClockKind::suspending),
                         [](const auto& info) {
                           return info.param == ClockKind::continuous ? "continuous" : "suspending";
                         });

}  // namespace
}  // namespace platform::clock
