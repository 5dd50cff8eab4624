#pragma once

#include <cstddef>

namespace sayl {

// Where the bars of a level display go: compact (thin bars, no margin) when the display is at
// most 36 points high, regular otherwise.
struct BarLayout {
  std::size_t count = 0;  // 0 when the display is too small to draw
  double barWidth = 0;
  double gap = 0;
  double pitch = 0;
  double minimumHeight = 0;
  double startX = 0;  // left edge of the first bar, the row centred on the full width

  static BarLayout of(double width, double height);
};

// One bar: its rectangle, its opacity and its glow (none when `glowOpacity` is 0).
struct BarGeometry {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double opacity = 0;
  double glowOpacity = 0;
};

// Bar `index` drawing `value` (0 to 1) in a display of `height`.
BarGeometry barGeometry(const BarLayout& layout, double height, std::size_t index, float value);

// The fixed uneven skyline the bars show under reduced motion.
float stillSkylineValue(std::size_t index);

// A synthetic linear level for previews: a faint murmur with phrases of syllable-like peaks.
float idleWaveform(double seconds);

}  // namespace sayl
