#include "app/ui/visualizer/bar_layout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sayl {
namespace bar_layout_test {

TEST(BarLayout, FitsCompactAndRegularRows) {
  struct Case {
    double width, height;
    std::size_t count;
    double barWidth;
  };
  const Case cases[] = {
      {118, 34, 26, 2.6}, {400, 96, 54, 4}, {4, 40, 0, 0}, {40, 4, 0, 0}, {6, 50, 1, 4}};
  for (const Case& c : cases) {
    const BarLayout layout = BarLayout::of(c.width, c.height);
    EXPECT_EQ(layout.count, c.count) << c.width << "x" << c.height;
    EXPECT_DOUBLE_EQ(layout.barWidth, c.barWidth);
    if (layout.count > 0) {
      const double row = (layout.count - 1) * layout.gap + layout.count * layout.barWidth;
      EXPECT_NEAR(layout.startX * 2 + row, c.width, 1e-9) << "centred on the full width";
    }
  }
}

TEST(BarLayout, BarsGrowFromTheMiddleAndBrightenToTheRight) {
  const BarLayout layout = BarLayout::of(118, 34);
  const BarGeometry empty = barGeometry(layout, 34, 0, 0);
  EXPECT_DOUBLE_EQ(empty.height, 3);
  EXPECT_DOUBLE_EQ(empty.y, 15.5);
  EXPECT_DOUBLE_EQ(empty.opacity, 0.42);
  EXPECT_DOUBLE_EQ(empty.glowOpacity, 0);
  const BarGeometry full = barGeometry(layout, 34, 25, 1.5f);
  EXPECT_DOUBLE_EQ(full.height, 34);
  EXPECT_DOUBLE_EQ(full.opacity, 1);
  EXPECT_DOUBLE_EQ(full.glowOpacity, 0.1);
  EXPECT_DOUBLE_EQ(barGeometry(layout, 34, 25, 0.1f).glowOpacity, 0) << "no glow up to 0.12";
}

TEST(IdleWaveform, StaysBetweenTheMurmurAndThePeaks) {
  const double lowest = std::pow(10.0, -57.2 / 20);
  const double highest = std::pow(10.0, -18.0 / 20);
  for (double t = 0; t < 120; t += 0.013) {
    const float value = idleWaveform(t);
    ASSERT_GE(value, lowest - 1e-9) << t;
    ASSERT_LE(value, highest + 1e-9) << t;
  }
  EXPECT_NEAR(stillSkylineValue(0), std::pow(std::abs(std::sin(1.7)), 1.4) * 0.62 + 0.18, 1e-6);
}

}  // namespace bar_layout_test
}  // namespace sayl
