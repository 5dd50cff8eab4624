#include "platform/async/sleep.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "platform/async/testing/virtual_time.h"
#include "platform/clock/virtual_clock.h"
#include "platform/error/error.h"

namespace platform::async {
namespace {

using clock::Duration;
using clock::VirtualClock;
using std::chrono::seconds;

enum class Ending { stillSleeping, woke, cancelled };

// Sleeps and records how the sleep ended and on which thread it went on.
QCoro::Task<void> sleepAndRecord(clock::Clock& clock, Duration duration, std::stop_token stop,
                                 Ending& ending, std::thread::id& resumedOn) {
  try {
    co_await sleepFor(clock, duration, std::move(stop));
    ending = Ending::woke;
  } catch (const CancellationError&) {
    ending = Ending::cancelled;
  }
  resumedOn = std::this_thread::get_id();
}

class VirtualSleepTest : public ::testing::Test {
 protected:
  void sleep(Duration duration) {
    sleepAndRecord(clock, duration, stop.get_token(), ending, resumedOn);
  }

  VirtualClock clock;
  std::stop_source stop;
  Ending ending = Ending::stillSleeping;
  std::thread::id resumedOn;
};

TEST_F(VirtualSleepTest, WakesOnlyOnceTheClockReachesTheDeadline) {
  sleep(seconds(5));
  testing::advanceAndSettle(clock, seconds(4));
  EXPECT_EQ(ending, Ending::stillSleeping);
  EXPECT_EQ(clock.pendingAlarmCount(), 1u);

  testing::advanceAndSettle(clock, seconds(1));

  EXPECT_EQ(ending, Ending::woke);
  EXPECT_EQ(clock.pendingAlarmCount(), 0u);
}

TEST_F(VirtualSleepTest, ResumesThroughTheEventLoopNotInsideAdvance) {
  sleep(seconds(1));
  clock.advance(seconds(1));
  EXPECT_EQ(ending, Ending::stillSleeping);

  testing::settle();

  EXPECT_EQ(ending, Ending::woke);
  EXPECT_EQ(resumedOn, std::this_thread::get_id());
}

TEST_F(VirtualSleepTest, StopThrowsCancellationAndRemovesTheAlarmAtOnce) {
  sleep(seconds(5));
  stop.request_stop();
  EXPECT_EQ(clock.pendingAlarmCount(), 0u);

  testing::settle();

  EXPECT_EQ(ending, Ending::cancelled);
}

TEST_F(VirtualSleepTest, StopAfterTheAlarmFiredDoesNotCancel) {
  sleep(seconds(1));
  clock.advance(seconds(1));
  stop.request_stop();

  testing::settle();

  EXPECT_EQ(ending, Ending::woke);
}

TEST_F(VirtualSleepTest, StopAlreadyRequestedThrowsAtOnceWithoutAnAlarm) {
  stop.request_stop();
  sleep(seconds(5));
  EXPECT_EQ(ending, Ending::cancelled);
  EXPECT_EQ(clock.pendingAlarmCount(), 0u);
}

TEST_F(VirtualSleepTest, DeadlineAlreadyReachedReturnsAtOnce) {
  clock.advance(seconds(10));
  EXPECT_TRUE(sleepFor(clock, seconds(0)).isReady());
  EXPECT_TRUE(sleepUntil(clock, clock::Instant{seconds(3)}).isReady());
  EXPECT_EQ(clock.pendingAlarmCount(), 0u);
}

// Whether the owner was there all along is what the caller of sleepUnlessStopped learns, however
// the stop and the alarm fell.
struct StopCase {
  const char* name;
  bool stopBeforeTheAlarm;
  bool stopAfterTheAlarmFired;
  bool ranItsCourse;

  friend void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }
};

class SleepUnlessStoppedTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(SleepUnlessStoppedTest, AnswersWhetherTheStopCameBeforeTheCoroutineWentOn) {
  const StopCase& row = GetParam();
  VirtualClock clock;
  std::stop_source stop;
  std::optional<bool> answer;
  [](VirtualClock& clock, std::stop_token stop, std::optional<bool>& answer) -> QCoro::Task<void> {
    answer = co_await sleepUnlessStopped(clock, seconds(1), std::move(stop));
  }(clock, stop.get_token(), answer);

  if (row.stopBeforeTheAlarm) stop.request_stop();
  clock.advance(seconds(1));
  if (row.stopAfterTheAlarmFired) stop.request_stop();
  EXPECT_EQ(answer, std::nullopt) << "resumed only through the event loop";
  testing::settle();

  EXPECT_EQ(answer, row.ranItsCourse);
}

INSTANTIATE_TEST_SUITE_P(Rows, SleepUnlessStoppedTest,
                         ::testing::Values(StopCase{"noStop", false, false, true},
                                           StopCase{"stopFirst", true, false, false},
                                           StopCase{"stopAfterTheAlarm", false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SystemSleepTest, AlarmOnTheTimerThreadResumesTheAwaitingThread) {
  Ending ending = Ending::stillSleeping;
  std::thread::id resumedOn;
  QCoro::waitFor(sleepAndRecord(clock::suspendingClock(), std::chrono::milliseconds(1), {}, ending,
                                resumedOn));
  EXPECT_EQ(ending, Ending::woke);
  EXPECT_EQ(resumedOn, std::this_thread::get_id());
}

TEST(SystemSleepTest, StopFromAnotherThreadEndsALongSleep) {
  Ending ending = Ending::stillSleeping;
  std::thread::id resumedOn;
  std::stop_source stop;
  auto sleeping = sleepAndRecord(clock::continuousClock(), std::chrono::hours(1), stop.get_token(),
                                 ending, resumedOn);
  std::thread([&stop] { stop.request_stop(); }).join();

  QCoro::waitFor(sleeping);

  EXPECT_EQ(ending, Ending::cancelled);
  EXPECT_EQ(resumedOn, std::this_thread::get_id());
}

}  // namespace
}  // namespace platform::async
