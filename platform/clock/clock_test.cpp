#include "platform/clock/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <optional>

namespace platform::clock {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(DurationFromSecondsTest, HoldsWhatTheClockCanHoldAndNothingElse) {
  struct Case {
    double value;
    std::optional<nanoseconds> expected;
  };
  const Case cases[] = {
      {1.5, nanoseconds(1'500'000'000)},
      {-2.25, nanoseconds(-2'250'000'000)},
      {0.0, nanoseconds(0)},
      {9.2e9, nanoseconds(9'200'000'000'000'000'000)},  // 2261, still on a nanosecond clock
      {1e10, std::nullopt},                             // 2286 is past its end
      {-1e10, std::nullopt},
      {1e300, std::nullopt},
      {inf, std::nullopt},
      {-inf, std::nullopt},
      {nan, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(durationFromSeconds<nanoseconds>(c.value), c.expected) << c.value;
  }
  // A coarser clock holds far more.
  EXPECT_EQ(durationFromSeconds<seconds>(1e10), seconds(10'000'000'000));
}

TEST(DurationFromSecondsTest, SecondsSaturateAtTheClocksEnds) {
  struct Case {
    double value;
    Duration expected;
  };
  const Case cases[] = {
      {0.25, std::chrono::milliseconds(250)}, {1e300, Duration::max()}, {inf, Duration::max()},
      {-1e300, Duration::min()},              {-inf, Duration::min()},  {nan, Duration::zero()},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::clock::seconds(c.value), c.expected) << c.value;
}

}  // namespace
}  // namespace platform::clock
