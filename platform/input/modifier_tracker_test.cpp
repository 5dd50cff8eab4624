#include "platform/input/modifier_tracker.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

namespace platform::input {
namespace {

using enum InputEventType;

TEST(ModifierTrackerTest, ARepeatedCapsLockPressLeavesTheLockAsItWas) {
  ModifierTracker tracker;
  EXPECT_EQ(tracker.record(KEY_CAPSLOCK, true, false), flagsChanged);
  EXPECT_EQ(tracker.record(KEY_CAPSLOCK, true, true), flagsChanged);
  EXPECT_EQ(tracker.flags(), ModifierFlags{ModifierFlag::capsLock});
  tracker.record(KEY_CAPSLOCK, false, false);
  EXPECT_EQ(tracker.flags(), ModifierFlags{ModifierFlag::capsLock});
  tracker.record(KEY_CAPSLOCK, true, false);
  EXPECT_TRUE(tracker.flags().empty());
}

TEST(ModifierTrackerTest, KeysStayDownUntilReleasedAndModifiersSetTheirFlagMeanwhile) {
  ModifierTracker tracker;
  EXPECT_EQ(tracker.record(KEY_LEFTSHIFT, true, false), flagsChanged);
  EXPECT_EQ(tracker.record(KEY_A, true, false), keyDown);
  EXPECT_TRUE(tracker.isDown(KEY_A));
  EXPECT_TRUE(tracker.isDown(KEY_LEFTSHIFT));
  EXPECT_EQ(tracker.flags(), ModifierFlags{ModifierFlag::leftShift});

  EXPECT_EQ(tracker.record(KEY_A, false, false), keyUp);
  EXPECT_EQ(tracker.record(KEY_LEFTSHIFT, false, false), flagsChanged);
  EXPECT_FALSE(tracker.isDown(KEY_A));
  EXPECT_FALSE(tracker.isDown(KEY_LEFTSHIFT));
  EXPECT_TRUE(tracker.flags().empty());
}

TEST(ModifierTrackerTest, ResynchronisingReplacesKeysAndFlagsButCapsLockComesFromItsState) {
  ModifierTracker tracker;
  tracker.record(KEY_LEFTCTRL, true, false);
  tracker.record(KEY_CAPSLOCK, true, false);
  // Caps Lock held down is not the lock being on.
  tracker.resynchronise({KEY_RIGHTALT, KEY_CAPSLOCK, KEY_B}, false);
  EXPECT_EQ(tracker.flags(), ModifierFlags{ModifierFlag::rightAlt});
  EXPECT_TRUE(tracker.isDown(KEY_B));
  EXPECT_FALSE(tracker.isDown(KEY_LEFTCTRL));
}

TEST(ModifierTrackerTest, AModifierKeyChangesFlagsAndAnyOtherGoesDownAndUp) {
  struct Case {
    std::uint32_t keyCode;
    bool down;
    InputEventType expected;
  };
  const Case cases[] = {{KEY_A, true, keyDown},
                        {KEY_A, false, keyUp},
                        {KEY_RIGHTMETA, true, flagsChanged},
                        {KEY_CAPSLOCK, false, flagsChanged}};
  for (const Case& c : cases) {
    EXPECT_EQ(ModifierTracker::eventType(c.keyCode, c.down), c.expected) << c.keyCode;
  }
}

}  // namespace
}  // namespace platform::input
