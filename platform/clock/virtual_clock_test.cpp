#include "platform/clock/virtual_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace platform::clock {
namespace {

using std::chrono::seconds;

Instant at(int second) { return Instant{seconds(second)}; }

struct Fired {
  int name;
  Instant now;
  bool operator==(const Fired&) const = default;
};

class VirtualClockTest : public ::testing::Test {
 protected:
  std::unique_ptr<Alarm> alarmNamed(int name, Instant deadline) {
    return clock.alarmAt(deadline, [this, name] { fired.push_back({name, clock.now()}); });
  }

  VirtualClock clock;
  std::vector<Fired> fired;
};

TEST_F(VirtualClockTest, StartsAtTheGivenInstantAndMovesOnlyWhenAdvanced) {
  VirtualClock startedLate(at(100));
  EXPECT_EQ(startedLate.now(), at(100));
  startedLate.advance(seconds(5));
  EXPECT_EQ(startedLate.now(), at(105));
  startedLate.advanceTo(at(110));
  EXPECT_EQ(startedLate.now(), at(110));
  startedLate.advanceTo(at(90));
  EXPECT_EQ(startedLate.now(), at(110));
  EXPECT_EQ(clock.now(), Instant{});
}

TEST_F(VirtualClockTest, FiresDueAlarmsInDeadlineOrderWithNowAtEachDeadline) {
  const auto third = alarmNamed(3, at(3));
  const auto first = alarmNamed(1, at(1));
  const auto second = alarmNamed(2, at(2));
  const auto tiedWithFirst = alarmNamed(11, at(1));
  const auto later = alarmNamed(5, at(5));

  clock.advance(seconds(4));

  EXPECT_EQ(fired, (std::vector<Fired>{{1, at(1)}, {11, at(1)}, {2, at(2)}, {3, at(3)}}));
  EXPECT_EQ(clock.now(), at(4));
  EXPECT_EQ(clock.pendingAlarmCount(), 1u);
  EXPECT_EQ(clock.nextAlarmDeadline(), at(5));
}

TEST_F(VirtualClockTest, AlarmsSetByACallbackFireInTheSameAdvanceWhenDueWithinIt) {
  std::vector<std::unique_ptr<Alarm>> nested;
  const auto outer = clock.alarmAt(at(1), [&] {
    nested.push_back(alarmNamed(2, at(2)));
    nested.push_back(alarmNamed(6, at(6)));
  });

  clock.advance(seconds(5));

  EXPECT_EQ(fired, (std::vector<Fired>{{2, at(2)}}));
  EXPECT_EQ(clock.pendingAlarmCount(), 1u);
}

TEST_F(VirtualClockTest, AlarmAlreadyDueFiresAtTheNextAdvanceNotWhenSet) {
  clock.advanceTo(at(5));
  const auto late = alarmNamed(1, at(3));
  EXPECT_TRUE(fired.empty());

  clock.advance(seconds(0));

  EXPECT_EQ(fired, (std::vector<Fired>{{1, at(5)}}));
}

TEST_F(VirtualClockTest, CancelledOrDroppedAlarmsNeverFire) {
  auto cancelled = alarmNamed(1, at(1));
  auto dropped = alarmNamed(2, at(1));
  const auto kept = alarmNamed(3, at(1));
  cancelled->cancel();
  dropped.reset();
  EXPECT_EQ(clock.pendingAlarmCount(), 1u);

  clock.advance(seconds(1));

  EXPECT_EQ(fired, (std::vector<Fired>{{3, at(1)}}));
  cancelled->cancel();
}

TEST_F(VirtualClockTest, CallbackMayCancelItselfAndLaterAlarms) {
  std::unique_ptr<Alarm> self;
  auto later = alarmNamed(2, at(2));
  self = clock.alarmAt(at(1), [&] {
    self->cancel();
    later->cancel();
  });

  clock.advance(seconds(3));

  EXPECT_TRUE(fired.empty());
  EXPECT_EQ(clock.pendingAlarmCount(), 0u);
}

TEST_F(VirtualClockTest, AlarmMayOutliveItsClock) {
  auto shortLived = std::make_unique<VirtualClock>();
  auto alarm = shortLived->alarmAt(at(1), [] {});
  shortLived.reset();
  alarm->cancel();
}

TEST_F(VirtualClockTest, BlockedSleeperWakesWhenAnotherThreadAdvancesPastItsDeadline) {
  std::atomic<bool> woke{false};
  std::promise<bool> slept;
  std::thread sleeper([&] {
    slept.set_value(clock.sleepUntil(at(5)));
    woke = true;
  });
  while (clock.pendingAlarmCount() == 0) std::this_thread::yield();

  clock.advance(seconds(4));
  EXPECT_FALSE(woke);
  clock.advance(seconds(1));
  sleeper.join();

  EXPECT_TRUE(slept.get_future().get());
}

TEST_F(VirtualClockTest, StoppedSleeperReturnsFalseAndLeavesNoAlarm) {
  std::stop_source stop;
  std::promise<bool> slept;
  std::thread sleeper([&] { slept.set_value(clock.sleepUntil(at(5), stop.get_token())); });
  while (clock.pendingAlarmCount() == 0) std::this_thread::yield();

  stop.request_stop();
  sleeper.join();

  EXPECT_FALSE(slept.get_future().get());
  EXPECT_EQ(clock.pendingAlarmCount(), 0u);
}

TEST_F(VirtualClockTest, SleepPastItsDeadlineReturnsAtOnce) {
  clock.advanceTo(at(5));
  EXPECT_TRUE(clock.sleepUntil(at(5)));
  EXPECT_EQ(clock.pendingAlarmCount(), 0u);
}

}  // namespace
}  // namespace platform::clock
