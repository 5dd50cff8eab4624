#include "platform/async/detached_task.h"

#include <gtest/gtest.h>

#include <coroutine>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/async/sleep.h"
#include "platform/async/testing/virtual_time.h"
#include "platform/clock/virtual_clock.h"
#include "platform/error/error.h"

namespace platform::async {
namespace {

using clock::VirtualClock;
using std::chrono::seconds;

template <typename T>
QCoro::Task<void> awaitInto(DetachedTask<T> task, std::optional<T>& into) {
  into = co_await task.value();
}

QCoro::Task<void> awaitErrorInto(DetachedTask<int> task, std::string& message) {
  try {
    co_await task.value();
  } catch (const std::runtime_error& error) {
    message = error.what();
  }
}

// Suspends until the test resumes the coroutine by hand, so the test controls exactly where the
// task finishes. (g++ 12 awaits a copy of the gate, hence the pointer.)
struct ManualGate {
  std::coroutine_handle<>* waiting;

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> awaiting) noexcept { *waiting = awaiting; }
  void await_resume() const noexcept {}
};

class DetachedTaskTest : public ::testing::Test {
 protected:
  VirtualClock clock;
};

TEST_F(DetachedTaskTest, AwaitersBeforeAndAfterTheEndAllGetTheValue) {
  auto task = DetachedTask<int>::start([this]() -> QCoro::Task<int> {
    co_await sleepFor(clock, seconds(1));
    co_return 42;
  });
  std::optional<int> first;
  std::optional<int> second;
  awaitInto(task, first);
  awaitInto(task, second);
  EXPECT_FALSE(task.isFinished());

  testing::advanceAndSettle(clock, seconds(1));

  EXPECT_TRUE(task.isFinished());
  EXPECT_EQ(first, 42);
  EXPECT_EQ(second, 42);
  std::optional<int> late;
  awaitInto(task, late);
  EXPECT_EQ(late, 42);
}

TEST_F(DetachedTaskTest, ExceptionReachesEveryAwaiter) {
  auto task = DetachedTask<int>::start([this]() -> QCoro::Task<int> {
    co_await sleepFor(clock, seconds(1));
    throw std::runtime_error("recorder wedged");
  });
  std::string first;
  std::string second;
  awaitErrorInto(task, first);
  awaitErrorInto(task, second);

  testing::advanceAndSettle(clock, seconds(1));

  EXPECT_TRUE(task.isFinished());
  EXPECT_EQ(first, "recorder wedged");
  EXPECT_EQ(second, "recorder wedged");
}

TEST_F(DetachedTaskTest, RunsToItsEndWithItsCapturesWhenEveryHandleIsDropped) {
  std::string delivered;
  DetachedTask<void>::start(
      [this, &delivered, text = std::string("kept long enough to outlive the caller")](
          std::stop_token) -> QCoro::Task<void> {
        co_await sleepFor(clock, seconds(2));
        delivered = text;
      });

  testing::advanceAndSettle(clock, seconds(2));

  EXPECT_EQ(delivered, "kept long enough to outlive the caller");
}

TEST_F(DetachedTaskTest, CancelStopsASleepingTaskThatObservesItsToken) {
  auto task =
      DetachedTask<std::string>::start([this](std::stop_token stop) -> QCoro::Task<std::string> {
        try {
          co_await sleepFor(clock, seconds(10), stop);
        } catch (const CancellationError&) {
          co_return "cancelled";
        }
        co_return "slept";
      });
  EXPECT_FALSE(task.isCancelled());

  task.cancel();
  EXPECT_TRUE(task.isCancelled());
  EXPECT_EQ(clock.pendingAlarmCount(), 0u);
  std::optional<std::string> outcome;
  awaitInto(task, outcome);
  testing::settle();

  EXPECT_TRUE(task.isFinished());
  EXPECT_EQ(outcome, "cancelled");
}

// No event loop runs on the task's thread after the cancel, as in the application once it quit:
// the cancelled task still ends, and its frame goes with what it owns.
TEST_F(DetachedTaskTest, ACancelledTaskEndsAndFreesItsFrameWhenItsThreadEndsWithoutAnEventLoop) {
  const auto owned = std::make_shared<int>(0);
  std::optional<DetachedTask<void>> task;
  std::thread([&] {
    task = DetachedTask<void>::start([this, owned](std::stop_token stop) -> QCoro::Task<void> {
      co_await sleepFor(clock, seconds(10), stop);
    });
    task->cancel();
  }).join();

  EXPECT_TRUE(task->isFinished());
  EXPECT_EQ(owned.use_count(), 1);
}

TEST_F(DetachedTaskTest, WorkThatNeverSuspendsIsFinishedWhenStartReturns) {
  auto task = DetachedTask<int>::start([]() -> QCoro::Task<int> { co_return 7; });
  EXPECT_TRUE(task.isFinished());
  EXPECT_EQ(QCoro::waitFor(task.value()), 7);
}

TEST_F(DetachedTaskTest, AwaitersResumeThroughTheEventLoopNotInsideTheFinishingTask) {
  std::coroutine_handle<> waiting;
  auto task = DetachedTask<int>::start([&waiting]() -> QCoro::Task<int> {
    co_await ManualGate{&waiting};
    co_return 5;
  });
  std::optional<int> awaited;
  awaitInto(task, awaited);

  waiting.resume();
  EXPECT_TRUE(task.isFinished());
  EXPECT_FALSE(awaited);

  testing::settle();
  EXPECT_EQ(awaited, 5);
}

TEST_F(DetachedTaskTest, CopiesOfTheHandleShareTheTask) {
  auto task = DetachedTask<int>::start([this](std::stop_token stop) -> QCoro::Task<int> {
    co_await sleepFor(clock, seconds(10), stop);
    co_return 1;
  });
  auto copy = task;
  std::string message;
  auto failure = [](DetachedTask<int> task, std::string& message) -> QCoro::Task<void> {
    try {
      co_await task.value();
    } catch (const CancellationError& error) {
      message = error.what();
    }
  };
  failure(task, message);

  copy.cancel();
  testing::settle();

  EXPECT_TRUE(task.isCancelled());
  EXPECT_TRUE(task.isFinished());
  EXPECT_EQ(message, CancellationError().what());
}

}  // namespace
}  // namespace platform::async
