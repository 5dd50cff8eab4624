#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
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

class SystemClockTest : public ::testing::TestWithParam<ClockKind> {
 protected:
  Clock& clock() {
    return GetParam() == ClockKind::continuous ? continuousClock() : suspendingClock();
  }

  // Holds the timer thread in a callback until the returned promise is kept, so that the test
  // sets up its alarms without racing them.
  std::promise<void> holdTimerThread() {
    std::promise<void> release;
    std::promise<void> holding;
    holder_ = clock().alarmAt(clock().now(), [&holding, go = release.get_future().share()] {
      holding.set_value();
      go.wait();
    });
    holding.get_future().wait();
    return release;
  }

 private:
  std::unique_ptr<Alarm> holder_;
};

TEST_P(SystemClockTest, FiresAlarmsInDeadlineOrderOnItsOwnThread) {
  FiredLog log;
  std::vector<std::thread::id> firingThreads(3);
  auto release = holdTimerThread();
  const auto start = clock().now();
  auto alarmNamed = [&](int name, milliseconds after) {
    return clock().alarmAt(start + after, [&, name] {
      firingThreads[name - 1] = std::this_thread::get_id();
      log.add(name);
    });
  };
  const auto third = alarmNamed(3, milliseconds(3));
  const auto first = alarmNamed(1, milliseconds(1));
  const auto second = alarmNamed(2, milliseconds(2));
  release.set_value();

  EXPECT_EQ(log.waitFor(3), (std::vector{1, 2, 3}));
  EXPECT_NE(firingThreads[0], std::this_thread::get_id());
  EXPECT_GE(clock().now(), start + milliseconds(3));
}

TEST_P(SystemClockTest, CancelledAlarmNeverFiresEvenWhenAlreadyDue) {
  FiredLog log;
  auto release = holdTimerThread();
  const auto due = clock().now();
  auto cancelled = clock().alarmAt(due, [&] { log.add(1); });
  auto dropped = clock().alarmAt(due, [&] { log.add(2); });
  const auto kept = clock().alarmAt(due + std::chrono::nanoseconds(1), [&] { log.add(3); });
  cancelled->cancel();
  dropped.reset();
  release.set_value();

  EXPECT_EQ(log.waitFor(1), std::vector{3});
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

// The times the clock's timer thread went to sleep, from the kernel's count of its voluntary
// context switches.
long timerThreadSleeps(ClockKind kind) {
  const std::string name = kind == ClockKind::continuous ? "clock-boottime" : "clock-monotonic";
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    if (comm != name) continue;
    std::ifstream status(task.path() / "status");
    for (std::string field; status >> field;) {
      if (field == "voluntary_ctxt_switches:") {
        long count = 0;
        status >> count;
        return count;
      }
    }
  }
  return -1;
}

// A watchdog that sets its next alarm when the last one fired: the timer thread should wake once
// a period, to fire it, not a second time to learn of the next deadline.
TEST_P(SystemClockTest, AnAlarmSetFromAnotherThreadDoesNotWakeTheTimerThread) {
  FiredLog log;
  const auto first = clock().alarmAt(clock().now(), [&] { log.add(0); });
  log.waitFor(1);
  const long before = timerThreadSleeps(GetParam());
  ASSERT_GE(before, 0) << "no timer thread found";
  constexpr int periods = 6;
  std::vector<std::unique_ptr<Alarm>> alarms;
  for (int period = 1; period <= periods; ++period) {
    alarms.push_back(
        clock().alarmAt(clock().now() + milliseconds(20), [&log, period] { log.add(period); }));
    log.waitFor(static_cast<std::size_t>(period) + 1);
  }
  // Each fired alarm costs one sleep; one more allows for the sleep the first firing ended in.
  EXPECT_LE(timerThreadSleeps(GetParam()) - before, periods + 1);
}

// The timer threads live as long as the process; leaving it must neither hang nor crash, not
// even from inside an alarm's callback. The death-test child re-runs the binary, so its timer
// threads are real.
TEST_P(SystemClockTest, ProcessExitsWithAlarmsPending) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // Constant-initialized, so destroyed after the clock: the alarm outlives its clock.
        static std::unique_ptr<Alarm> pending;
        pending = clock().alarmAt(clock().now() + std::chrono::hours(1), [] {});
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_P(SystemClockTest, ProcessExitsFromInsideACallback) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::promise<void> never;
        const auto exiting = clock().alarmAt(clock().now(), [] { std::exit(3); });
        never.get_future().wait();
      },
      ::testing::ExitedWithCode(3), "");
}

INSTANTIATE_TEST_SUITE_P(BothKinds, SystemClockTest,
                         ::testing::Values(ClockKind::continuous, ClockKind::suspending),
                         [](const auto& info) {
                           return info.param == ClockKind::continuous ? "continuous" : "suspending";
                         });

}  // namespace
}  // namespace platform::clock
