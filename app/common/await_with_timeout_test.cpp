#include "app/common/await_with_timeout.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>

#include "app/common/testing/finished_task.h"
#include "platform/async/detached_task.h"
#include "platform/async/sleep.h"
#include "platform/async/testing/virtual_time.h"
#include "platform/clock/virtual_clock.h"
#include "platform/error/error.h"

namespace sayl {
namespace {

using platform::async::DetachedTask;
using platform::async::sleepFor;
using platform::async::testing::advanceAndSettle;
using platform::async::testing::settle;
using platform::clock::VirtualClock;
using std::chrono::seconds;
using testing::endedWith;
using testing::valueOf;

class AwaitWithTimeoutTest : public ::testing::Test {
 protected:
  // Work that answers `value` after `after` on the test's clock.
  DetachedTask<int> startWork(seconds after, int value) {
    return DetachedTask<int>::start([this, after, value]() -> QCoro::Task<int> {
      co_await sleepFor(clock, after);
      co_return value;
    });
  }

  DetachedTask<std::optional<int>> startWaiting(DetachedTask<int> work, std::stop_token stop = {}) {
    return DetachedTask<std::optional<int>>::start(
        [this, work, stop] { return awaitWithTimeout(work, seconds(10), clock, stop); });
  }

  // Lets the work still running end, so that no suspended coroutine outlives the test.
  void TearDown() override { advanceAndSettle(clock, std::chrono::hours(1)); }

  VirtualClock clock;
};

TEST_F(AwaitWithTimeoutTest, WorkThatFinishesFirstGivesItsValueAndRemovesTheTimer) {
  auto waiting = startWaiting(startWork(seconds(2), 5));

  advanceAndSettle(clock, seconds(2));

  ASSERT_TRUE(waiting.isFinished());
  EXPECT_EQ(valueOf(waiting), 5);
  EXPECT_EQ(clock.pendingAlarmCount(), 0u);
}

TEST_F(AwaitWithTimeoutTest, LimitThatPassesFirstGivesNothingAndTheWorkRunsOn) {
  auto work = startWork(seconds(15), 5);
  auto waiting = startWaiting(work);

  advanceAndSettle(clock, seconds(9));
  EXPECT_FALSE(waiting.isFinished());

  advanceAndSettle(clock, seconds(1));
  ASSERT_TRUE(waiting.isFinished());
  const auto answer = valueOf(waiting);
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, std::nullopt);
  EXPECT_FALSE(work.isCancelled());

  advanceAndSettle(clock, seconds(5));
  ASSERT_TRUE(work.isFinished());
  EXPECT_EQ(valueOf(work), 5);
}

TEST_F(AwaitWithTimeoutTest, CancellingTheCallerIsNotATimeOut) {
  auto work = startWork(seconds(15), 5);
  std::stop_source stop;
  auto waiting = startWaiting(work, stop.get_token());
  advanceAndSettle(clock, seconds(3));

  stop.request_stop();
  settle();

  ASSERT_TRUE(waiting.isFinished());
  EXPECT_TRUE(endedWith<platform::CancellationError>(waiting));
  EXPECT_FALSE(work.isCancelled());
  // Only the work's own sleep is left: the limit's alarm is gone.
  EXPECT_EQ(clock.pendingAlarmCount(), 1u);

  advanceAndSettle(clock, seconds(12));
  EXPECT_EQ(valueOf(work), 5);
}

TEST_F(AwaitWithTimeoutTest, CallerCancelledBeforeTheWaitEndsItAtOnce) {
  std::stop_source stop;
  stop.request_stop();

  auto waiting = startWaiting(startWork(seconds(1), 5), stop.get_token());
  settle();

  ASSERT_TRUE(waiting.isFinished());
  EXPECT_TRUE(endedWith<platform::CancellationError>(waiting));
}

TEST_F(AwaitWithTimeoutTest, CancellationFromAnotherThreadEndsTheWaitOnTheWaitersThread) {
  std::stop_source stop;
  auto waiting = startWaiting(startWork(seconds(15), 5), stop.get_token());

  std::thread canceller([&stop] { stop.request_stop(); });
  canceller.join();
  settle();

  ASSERT_TRUE(waiting.isFinished());
  EXPECT_TRUE(endedWith<platform::CancellationError>(waiting));
}

TEST_F(AwaitWithTimeoutTest, AnErrorTheWorkThrowsAnywayReachesTheCaller) {
  auto work = DetachedTask<int>::start([this]() -> QCoro::Task<int> {
    co_await sleepFor(clock, seconds(1));
    throw std::runtime_error("lost");
  });
  auto waiting = startWaiting(work);

  advanceAndSettle(clock, seconds(1));

  ASSERT_TRUE(waiting.isFinished());
  EXPECT_TRUE(endedWith<std::runtime_error>(waiting));
}

// Work without a value: the wait answers whether the limit passed first.
struct VoidWorkCase {
  const char* name;
  seconds workTakes;
  bool timedOut;
  // When the wait has ended.
  seconds waitEnds;
};

// Names the case in test output.
void PrintTo(const VoidWorkCase& testCase, std::ostream* out) { *out << testCase.name; }

class AwaitWithTimeoutVoidTest : public AwaitWithTimeoutTest,
                                 public ::testing::WithParamInterface<VoidWorkCase> {
 protected:
  DetachedTask<void> startVoidWork(seconds after) {
    return DetachedTask<void>::start(
        [this, after]() -> QCoro::Task<void> { co_await sleepFor(clock, after); });
  }
};

TEST_P(AwaitWithTimeoutVoidTest, AnswersWhetherTheLimitPassedFirst) {
  const auto& param = GetParam();
  auto work = startVoidWork(param.workTakes);
  auto waiting = DetachedTask<bool>::start(
      [this, work] { return awaitWithTimeout(work, seconds(10), clock); });

  advanceAndSettle(clock, param.waitEnds - seconds(1));
  EXPECT_FALSE(waiting.isFinished());
  advanceAndSettle(clock, seconds(1));

  ASSERT_TRUE(waiting.isFinished());
  EXPECT_EQ(valueOf(waiting), param.timedOut);
  EXPECT_FALSE(work.isCancelled());
  EXPECT_EQ(work.isFinished(), !param.timedOut);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AwaitWithTimeoutVoidTest,
    ::testing::Values(VoidWorkCase{"WorkEndsFirst", seconds(3), false, seconds(3)},
                      VoidWorkCase{"LimitPassesFirst", seconds(30), true, seconds(10)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AwaitWithTimeoutTest, VoidWorkThatThrowsReachesTheCaller) {
  auto work = DetachedTask<void>::start([this]() -> QCoro::Task<void> {
    co_await sleepFor(clock, seconds(1));
    throw std::runtime_error("lost");
  });
  auto waiting = DetachedTask<bool>::start(
      [this, work] { return awaitWithTimeout(work, seconds(10), clock); });

  advanceAndSettle(clock, seconds(1));

  ASSERT_TRUE(waiting.isFinished());
  EXPECT_TRUE(endedWith<std::runtime_error>(waiting));
}

TEST_F(AwaitWithTimeoutTest, CancellingAVoidWaitIsNotATimeOut) {
  auto work = DetachedTask<void>::start(
      [this]() -> QCoro::Task<void> { co_await sleepFor(clock, seconds(30)); });
  std::stop_source stop;
  auto waiting = DetachedTask<bool>::start([this, work, token = stop.get_token()] {
    return awaitWithTimeout(work, seconds(10), clock, token);
  });

  stop.request_stop();
  settle();

  ASSERT_TRUE(waiting.isFinished());
  EXPECT_TRUE(endedWith<platform::CancellationError>(waiting));
  EXPECT_FALSE(work.isCancelled());
}

}  // namespace
}  // namespace sayl
