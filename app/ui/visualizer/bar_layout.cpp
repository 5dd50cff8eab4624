#include "app/ui/visualizer/bar_layout.h"

#include <algorithm>
#include <cmath>

namespace sayl {

BarLayout BarLayout::of(double width, double height) {
  BarLayout layout;
  if (width <= 4 || height <= 4) return layout;
  const bool compact = height <= 36;
  layout.barWidth = compact ? 2.6 : 4;
  layout.gap = compact ? 2 : 3;
  layout.pitch = layout.barWidth + layout.gap;
  layout.minimumHeight = compact ? 3 : 6;
  const double leftOut = compact ? 0 : 20;
  const double fitting = std::floor((width - leftOut + layout.gap) / layout.pitch);
  layout.count = static_cast<std::size_t>(std::max(fitting, 1.0));
  const double n = static_cast<double>(layout.count);
  layout.startX = (width - ((n - 1) * layout.gap + n * layout.barWidth)) / 2;
  return layout;
}

BarGeometry barGeometry(const BarLayout& layout, double height, std::size_t index, float value) {
  const double o = std::clamp(static_cast<double>(value), 0.0, 1.0);
  BarGeometry bar;
  bar.width = layout.barWidth;
  bar.height = layout.minimumHeight + (height - layout.minimumHeight) * o;
  bar.x = layout.startX + static_cast<double>(index) * layout.pitch;
  bar.y = (height - bar.height) / 2;
  const double f = layout.count > 1 ? static_cast<double>(index) / (layout.count - 1)
                                    : static_cast<double>(index);
  bar.opacity = 0.42 + 0.58 * f;
  bar.glowOpacity = o > 0.12 ? (0.3 + 0.7 * f) * 0.1 * o : 0;
  return bar;
}

float stillSkylineValue(std::size_t index) {
  const double i = static_cast<double>(index);
  return static_cast<float>(std::pow(std::abs(std::sin(0.83 * i + 1.7)), 1.4) * 0.62 + 0.18);
}

float idleWaveform(double t) {
  double d = 1.2 * std::sin(13 * t) - 56;
  if (std::sin(0.377 * t + 2.1) + std::sin(0.61 * t) >= -0.5) {
    const double v = 0.45 + 0.5 * std::sin(18.5 * t) + 0.35 * std::sin(7.3 * t + 1.2);
    d = std::max(d, std::clamp(v, 0.0, 1.0) * 20 - 38);
  }
  return static_cast<float>(std::pow(10.0, d / 20));
}

}  // namespace sayl
