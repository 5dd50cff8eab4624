#include "whisper/core/early_stop_actor.h"

#include <gtest/gtest.h>

#include <thread>

#include "whisper/core/property_lock.h"

namespace early_stop_actor_test {
namespace {

using ferrowind::EarlyStopActor;

TEST(EarlyStopActor, KeepsOneFlagPerWindow) {
  EarlyStopActor flags;
  const platform::Uuid first = platform::Uuid::random();
  const platform::Uuid second = platform::Uuid::random();
  EXPECT_FALSE(flags.get(first));
  flags.set(false, first);
  flags.set(true, second);
  EXPECT_FALSE(flags.get(first));
  EXPECT_TRUE(flags.get(second));
  flags.set(true, first);
  EXPECT_TRUE(flags.get(first));
  EXPECT_EQ(flags.remove(first), true);
  EXPECT_EQ(flags.remove(first), std::nullopt);
  EXPECT_FALSE(flags.get(first));
}

TEST(EarlyStopActor, ALateStopLeavesNoFlagBehind) {
  EarlyStopActor flags;
  const platform::Uuid window = platform::Uuid::random();
  flags.set(false, window);
  flags.stopIfLive(window);
  EXPECT_TRUE(flags.get(window));
  EXPECT_EQ(flags.remove(window), true);
  flags.stopIfLive(window);
  EXPECT_EQ(flags.remove(window), std::nullopt);
}

TEST(EarlyStopActor, ARaisedFlagIsSeenByTheDecodingThread) {
  EarlyStopActor flags;
  const platform::Uuid window = platform::Uuid::random();
  flags.set(false, window);
  std::thread caller([&] { flags.set(true, window); });
  caller.join();
  EXPECT_TRUE(flags.get(window));
}

TEST(PropertyLock, CopiesShareTheLockAndNotTheValue) {
  ferrowind::PropertyLock<std::string> text("a");
  ferrowind::PropertyLock<std::string> copy = text;
  copy.set("b");
  text.modify([](std::string& value) { value += "c"; });
  EXPECT_EQ(text.get(), "ac");
  EXPECT_EQ(copy.get(), "b");
}

}  // namespace
}  // namespace early_stop_actor_test
