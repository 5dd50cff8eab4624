#include "platform/async/one_shot.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>

#include "platform/async/testing/virtual_time.h"
#include "platform/error/error.h"

namespace platform::async {
namespace {

template <typename T>
QCoro::Task<void> awaitInto(OneShot<T> slot, std::optional<T>& into) {
  into = co_await slot.value();
}

QCoro::Task<void> awaitErrorInto(OneShot<int> slot, std::string& message) {
  try {
    co_await slot.value();
  } catch (const std::runtime_error& error) {
    message = error.what();
  }
}

TEST(OneShotTest, EveryAwaiterGetsTheValueWhetherItCameBeforeOrAfter) {
  OneShot<std::string> slot;
  std::optional<std::string> early1;
  std::optional<std::string> early2;
  awaitInto(slot, early1);
  awaitInto(slot, early2);

  EXPECT_TRUE(slot.trySet("ready"));
  EXPECT_FALSE(early1) << "resumed from inside trySet";

  testing::settle();
  EXPECT_EQ(early1, "ready");
  EXPECT_EQ(early2, "ready");

  std::optional<std::string> late;
  awaitInto(slot, late);
  EXPECT_EQ(late, "ready");
}

TEST(OneShotTest, OnlyTheFirstOutcomeCounts) {
  OneShot<int> slot;
  EXPECT_FALSE(slot.isSet());
  EXPECT_TRUE(slot.trySet(1));
  EXPECT_FALSE(slot.trySet(2));
  EXPECT_FALSE(slot.tryFail(std::make_exception_ptr(std::runtime_error("late"))));
  EXPECT_TRUE(slot.isSet());
  EXPECT_EQ(QCoro::waitFor(slot.value()), 1);
}

TEST(OneShotTest, ErrorIsRethrownToEveryAwaiter) {
  OneShot<int> slot;
  std::string first;
  std::string second;
  awaitErrorInto(slot, first);
  awaitErrorInto(slot, second);

  slot.tryFail(std::make_exception_ptr(std::runtime_error("engine gone")));
  testing::settle();

  EXPECT_EQ(first, "engine gone");
  EXPECT_EQ(second, "engine gone");
}

TEST(OneShotTest, ValueFromAnotherThreadResumesTheAwaiterOnItsOwnThread) {
  OneShot<void> slot;
  std::optional<std::thread::id> resumedOn;
  auto waiter = [](OneShot<void> slot,
                   std::optional<std::thread::id>& resumedOn) -> QCoro::Task<void> {
    co_await slot.value();
    resumedOn = std::this_thread::get_id();
  };
  auto waiting = waiter(slot, resumedOn);

  std::thread([slot]() mutable { slot.trySet(); }).join();
  QCoro::waitFor(waiting);

  EXPECT_EQ(resumedOn, std::this_thread::get_id());
}

// A stop on the awaiter's own thread ends its wait at once, and the value that comes later is not
// delivered to it; an awaiter without the stop still gets it.
TEST(OneShotTest, AStopEndsTheWaitAtOnceAndTheLateValueReachesOnlyOthers) {
  OneShot<int> slot;
  std::stop_source stop;
  std::optional<std::string> stopped;
  [](OneShot<int> slot, std::stop_token stop,
     std::optional<std::string>& seen) -> QCoro::Task<void> {
    try {
      const int value = co_await slot.value(stop);
      seen = std::to_string(value);
    } catch (const CancellationError&) {
      seen = "cancelled";
    }
  }(slot, stop.get_token(), stopped);
  std::optional<int> other;
  awaitInto(slot, other);

  stop.request_stop();
  EXPECT_EQ(stopped, "cancelled");

  slot.trySet(5);
  testing::settle();
  EXPECT_EQ(stopped, "cancelled");
  EXPECT_EQ(other, 5);
}

}  // namespace
}  // namespace platform::async
