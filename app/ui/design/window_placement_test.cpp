#include "app/ui/design/window_placement.h"

#include <gtest/gtest.h>

namespace sayl {
namespace window_placement_test {

// A screen 1280 x 1000 with a 24-pixel panel at its top, and a 40-pixel title bar.
const QRect kAvailable(0, 24, 1280, 976);
const QMargins kFrame(0, 40, 0, 0);

TEST(WindowPlacement, AWindowStaysWhollyOnTheScreenAndShrinksOnlyAsFarAsItMust) {
  const struct {
    const char* what;
    QRect current;
    QSize size, minimum;
    bool first;
    QRect expected;
  } cases[] = {
      {"a first opening is centred below the title bar",
       {},
       {580, 560},
       {580, 560},
       true,
       {350, 252, 580, 560}},
      {"a window the user moved stays where it is",
       {100, 200, 580, 560},
       {580, 560},
       {0, 0},
       false,
       {100, 200, 580, 560}},
      {"one that would reach below the screen comes back, centred",
       {100, 700, 580, 560},
       {580, 560},
       {0, 0},
       false,
       {350, 252, 580, 560}},
      {"one taller than the screen is as tall as the free area",
       {},
       {580, 1400},
       {300, 300},
       true,
       {350, 64, 580, 936}},
      {"but never smaller than its smallest size, its top on the screen",
       {},
       {580, 1400},
       {580, 1200},
       true,
       {350, 64, 580, 1200}},
      {"one wider than the screen is as wide as the free area",
       {},
       {2000, 560},
       {300, 300},
       true,
       {0, 252, 1280, 560}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(windowPlacement(kAvailable, kFrame, c.current, c.size, c.minimum, c.first),
              c.expected);
  }
}

TEST(WindowPlacement, AScreenOffTheOriginPlacesOnItself) {
  // A second screen to the right of the first.
  const QRect second(1280, 0, 1024, 768);
  const QRect placed = windowPlacement(second, kFrame, {}, {580, 560}, {0, 0}, true);
  EXPECT_TRUE(second.contains(placed.marginsAdded(kFrame)));
  EXPECT_EQ(placed, QRect(1502, 124, 580, 560));
}

}  // namespace window_placement_test
}  // namespace sayl
