#include "app/ui/design/window_overflow.h"

#include <gtest/gtest.h>

namespace sayl {
namespace window_overflow_test {

TEST(WindowOverflow, ContentPastTheBottomMovesUpByExactlyTheOverflowAndStaysThere) {
  const double shift = overflowShift(630, 0, 600);
  EXPECT_DOUBLE_EQ(shift, 30);
  // Drawn 30 points higher, its bottom now meets the window's; the next look keeps the shift.
  EXPECT_DOUBLE_EQ(overflowShift(600, shift, 600), 30);
}

TEST(WindowOverflow, ContentThatFitsIsNeverMovedDownAndSmallChangesAreIgnored) {
  const struct {
    double frameMaxY, shift, height, expected;
  } cases[] = {
      {500, 0, 600, 0},        // fits
      {560, 30, 600, 0},       // no longer overflows: back to 0
      {600.4, 0, 600, 0},      // 0.4 point: ignored
      {600.6, 0, 600, 0.6},    // 0.6 point: applied
      {600, 30.4, 600, 30.4},  // within the dead band of the current shift
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frameMaxY);
    EXPECT_NEAR(overflowShift(c.frameMaxY, c.shift, c.height), c.expected, 1e-9);
  }
}

}  // namespace window_overflow_test
}  // namespace sayl
