#include "app/ui/motion/ambient_clock.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QEvent>
#include <QObject>
#include <QSignalSpy>

#include "app/ui/motion/ambient_clock_rule.h"
#include "app/ui/motion/desktop_accessibility.h"
#include "app/ui/motion/user_activity.h"
#include "platform/testing/event_limit.h"

namespace sayl {
namespace ambient_clock_test {

struct PauseCase {
  const char* name;
  AmbientPauseInputs inputs;
  bool paused;
};

TEST(AmbientClockRule, PausesByTheFirstMatchingRule) {
  const PauseCase cases[] = {
      {"owner pause", {.paused = true}, true},
      {"system reduce motion", {.reduceMotionSystem = true}, true},
      {"forced reduce motion", {.reduceMotionForced = true}, true},
      {"foreground owner ignores a hidden window",
       {.pausesInBackground = false, .windowActive = false, .windowVisible = false},
       false},
      {"offscreen ignores window and activity",
       {.pausesInBackground = true,
        .offscreen = true,
        .windowActive = false,
        .windowVisible = false},
       false},
      {"offscreen still honours reduced motion",
       {.reduceMotionForced = true, .pausesInBackground = true, .offscreen = true},
       true},
      {"inactive window", {.pausesInBackground = true, .windowActive = false}, true},
      {"hidden window", {.pausesInBackground = true, .windowVisible = false}, true},
      {"active visible window", {.pausesInBackground = true}, false},
      {"window left alone", {.pausesInBackground = true, .userIdle = true}, true},
      {"foreground owner ignores a user gone",
       {.pausesInBackground = false, .userIdle = true},
       false},
      {"offscreen ignores a user gone",
       {.pausesInBackground = true, .offscreen = true, .userIdle = true},
       false},
  };
  for (const PauseCase& c : cases) {
    EXPECT_EQ(ambientClockPaused(c.inputs), c.paused) << c.name;
  }
}

TEST(AmbientClockRule, SharesOneWallClockPhaseThatWrapsHourly) {
  // 2001-01-01T00:00:00Z is Unix second 978307200.
  EXPECT_DOUBLE_EQ(secondsSinceReferenceDate(978307200000LL), 0);
  EXPECT_DOUBLE_EQ(ambientTimeValue(3599.5, false), 3599.5);
  EXPECT_DOUBLE_EQ(ambientTimeValue(3600.25, false), 0.25);
  EXPECT_DOUBLE_EQ(ambientTimeValue(7 * 3600 + 61, false), 61);
  EXPECT_DOUBLE_EQ(ambientTimeValue(1234.5, true), 12.0);
}

TEST(AmbientClock, StopsOnReducedMotionAndDrawsTheStillFrame) {
  DesktopAccessibility accessibility(QDBusConnection(QStringLiteral("none")));
  long long now = 978307200000LL + 100'000;
  AmbientClock clock(&accessibility, nullptr, [&now] { return now; });
  clock.setFps(15);
  EXPECT_TRUE(clock.running());
  EXPECT_DOUBLE_EQ(clock.time(), 100);

  accessibility.setReduceMotionForced(true);
  EXPECT_FALSE(clock.running());
  EXPECT_DOUBLE_EQ(clock.time(), 12.0);

  now += 5'000;
  accessibility.setReduceMotionForced(false);
  EXPECT_TRUE(clock.running());
  EXPECT_DOUBLE_EQ(clock.time(), 105) << "resumes at the current phase, not where it stopped";
}

TEST(AmbientClock, ABackgroundOwnerStopsWhileItsWindowIsHiddenOrInactive) {
  long long now = 978307200000LL;
  AmbientClock clock(nullptr, nullptr, [&now] { return now; });
  clock.setPausesInBackground(true);
  EXPECT_TRUE(clock.running());
  clock.setWindowVisible(false);
  EXPECT_FALSE(clock.running());
  now += 2'000;
  clock.setWindowVisible(true);
  EXPECT_TRUE(clock.running());
  EXPECT_DOUBLE_EQ(clock.time(), 2);
  clock.setWindowActive(false);
  EXPECT_FALSE(clock.running());
}

// The orb of a window the user left alone stands still, and moves again at the user's next touch,
// at the current phase.
TEST(AmbientClock, ABackgroundOwnerStopsWhileTheUserLeavesTheApplicationAlone) {
  UserActivity activity(std::chrono::milliseconds(1));
  QObject application;
  activity.watch(application);
  long long now = 978307200000LL;
  AmbientClock clock(nullptr, &activity, [&now] { return now; });
  clock.setPausesInBackground(true);
  AmbientClock foreground(nullptr, &activity, [&now] { return now; });
  if (!activity.idle()) {
    QSignalSpy quiet(&activity, &UserActivity::idleChanged);
    ASSERT_TRUE(quiet.wait(std::chrono::milliseconds(platform::testing::eventLimit()).count()));
  }
  EXPECT_FALSE(clock.running());
  EXPECT_TRUE(foreground.running()) << "a clock that runs in the background ignores the user";

  now += 3'000;
  QEvent activation(QEvent::WindowActivate);
  QCoreApplication::sendEvent(&application, &activation);
  EXPECT_FALSE(activity.idle());
  EXPECT_TRUE(clock.running());
  EXPECT_DOUBLE_EQ(clock.time(), 3);
}

struct InputCase {
  QEvent::Type type;
  bool input;
};

TEST(UserActivity, CountsTheUsersInputAndWindowActivationOnly) {
  const InputCase cases[] = {
      {QEvent::MouseMove, true}, {QEvent::MouseButtonPress, true},  {QEvent::Wheel, true},
      {QEvent::KeyPress, true},  {QEvent::TouchBegin, true},        {QEvent::WindowActivate, true},
      {QEvent::Timer, false},    {QEvent::UpdateRequest, false},    {QEvent::Expose, false},
      {QEvent::Paint, false},    {QEvent::WindowDeactivate, false}, {QEvent::Leave, false},
  };
  for (const InputCase& c : cases) {
    EXPECT_EQ(UserActivity::isUserInput(QEvent(c.type)), c.input) << c.type;
  }
}

}  // namespace ambient_clock_test
}  // namespace sayl
