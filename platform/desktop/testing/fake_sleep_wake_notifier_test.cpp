#include "platform/desktop/testing/fake_sleep_wake_notifier.h"

#include <gtest/gtest.h>

namespace platform::desktop::testing {
namespace {

TEST(FakeSleepWakeNotifierTest, SleepIsHeldBackWhileAnObserverKeepsItsDelay) {
  FakeSleepWakeNotifier notifier;
  SleepDelay kept;
  auto keeping = notifier.observeWillSleep([&](SleepDelay delay) { kept = std::move(delay); });
  notifier.announceWillSleep();
  EXPECT_TRUE(notifier.isSleepHeldBack());
  kept.release();
  EXPECT_FALSE(notifier.isSleepHeldBack());
}

TEST(FakeSleepWakeNotifierTest, ObserversThatDropTheDelayLetSleepGoOn) {
  FakeSleepWakeNotifier notifier;
  int calls = 0;
  const auto first = notifier.observeWillSleep([&](SleepDelay) { ++calls; });
  const auto second = notifier.observeWillSleep([&](SleepDelay) { ++calls; });
  notifier.announceWillSleep();
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(notifier.isSleepHeldBack());
}

TEST(FakeSleepWakeNotifierTest, EndedSubscriptionsHearNothingAndMayOutliveTheNotifier) {
  int wakes = 0;
  std::unique_ptr<Subscription> outliving;
  {
    FakeSleepWakeNotifier notifier;
    auto ended = notifier.observeDidWake([&] { ++wakes; });
    outliving = notifier.observeDidWake([&] { ++wakes; });
    ended.reset();
    notifier.announceDidWake();
    EXPECT_EQ(wakes, 1);
    EXPECT_TRUE(notifier.hasObservers());
  }
  outliving.reset();
}

TEST(FakeSleepWakeNotifierTest, AnObserverAddedDuringAnAnnouncementHearsTheNextOne) {
  FakeSleepWakeNotifier notifier;
  int late = 0;
  std::unique_ptr<Subscription> added;
  const auto adding = notifier.observeDidWake([&] {
    if (!added) added = notifier.observeDidWake([&] { ++late; });
  });
  notifier.announceDidWake();
  EXPECT_EQ(late, 0);
  notifier.announceDidWake();
  EXPECT_EQ(late, 1);
}

}  // namespace
}  // namespace platform::desktop::testing
