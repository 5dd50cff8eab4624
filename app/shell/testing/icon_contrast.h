#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace sayl::testing {

// The relative luminance of an opaque colour, as the web's accessibility guidelines define it.
inline double relativeLuminance(const QColor& color) {
  const auto linear = [](double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
         0.0722 * linear(color.blueF());
}

// How many pixels of `icon`, drawn `size` pixels square on `ground`, stand out from it by the
// contrast of 3 to 1 those guidelines ask of a symbol.
inline int pixelsStandingOut(const QIcon& icon, int size, const QColor& ground) {
  QImage drawn(size, size, QImage::Format_RGB32);
  drawn.fill(ground);
  QPainter painter(&drawn);
  painter.drawPixmap(0, 0, icon.pixmap(size));
  painter.end();
  const double groundLuminance = relativeLuminance(ground);
  int count = 0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double luminance = relativeLuminance(QColor(drawn.pixel(x, y)));
      const double lighter = std::max(luminance, groundLuminance);
      const double darker = std::min(luminance, groundLuminance);
      if ((lighter + 0.05) / (darker + 0.05) >= 3) ++count;
    }
  }
  return count;
}

}  // namespace sayl::testing
