#include "app/ui/motion/timed_transition.h"

#include <gtest/gtest.h>

#include <QEasingCurve>

namespace sayl {
namespace {

// A transition on a clock the test moves, eased linearly over 100 ms.
struct Transition {
  Transition() {
    transition.setProperty("duration", 100);
    transition.setProperty("easing", QEasingCurve(QEasingCurve::Linear));
  }
  void at(long long milliseconds) {
    now = milliseconds;
    transition.step();
  }
  long long now = 0;
  TimedTransition transition{[this] { return now; }};
};

TEST(TimedTransition, TakesItsFirstTargetAtOnce) {
  Transition t;
  t.transition.setTo(0.96);
  EXPECT_DOUBLE_EQ(t.transition.value(), 0.96);
  EXPECT_FALSE(t.transition.running());
}

TEST(TimedTransition, EasesToANewTargetOverItsDurationAndStops) {
  Transition t;
  t.transition.setTo(0);
  t.now = 1000;
  t.transition.setTo(1);
  EXPECT_TRUE(t.transition.running());
  EXPECT_DOUBLE_EQ(t.transition.value(), 0);
  t.at(1025);
  EXPECT_DOUBLE_EQ(t.transition.value(), 0.25);
  t.at(1100);
  EXPECT_DOUBLE_EQ(t.transition.value(), 1);
  EXPECT_FALSE(t.transition.running());
}

TEST(TimedTransition, ATargetChangedHalfWayTurnsFromWhereTheValueStands) {
  Transition t;
  t.transition.setTo(0);
  t.transition.setTo(1);
  t.at(50);
  t.transition.setTo(0);
  EXPECT_DOUBLE_EQ(t.transition.value(), 0.5);
  t.at(100);
  EXPECT_DOUBLE_EQ(t.transition.value(), 0.25);
  t.at(150);
  EXPECT_DOUBLE_EQ(t.transition.value(), 0);
  EXPECT_FALSE(t.transition.running());
}

TEST(TimedTransition, WithoutADurationEveryTargetIsTakenAtOnce) {
  Transition t;
  t.transition.setProperty("duration", 0);
  t.transition.setTo(0);
  t.transition.setTo(1);
  EXPECT_DOUBLE_EQ(t.transition.value(), 1);
  EXPECT_FALSE(t.transition.running());
}

}  // namespace
}  // namespace sayl
