#include "app/shell/status_area_icon.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRectF>

#include <algorithm>
#include <array>
#include <cmath>

namespace sayl {
namespace {

// The sizes status areas and menus ask for, from a 16-pixel panel to a large one at twice the
// scale.
constexpr int kSizes[] = {16, 22, 24, 32, 48, 64};

// The bars of our waveform, as fractions of the tallest, left to right.
constexpr std::array<double, 5> kBarHeights = {4.0 / 14, 9.0 / 14, 1.0, 7.0 / 14, 3.0 / 14};

// Dark enough to set white bars off a light panel, light enough to leave a dark panel dark.
constexpr double kHaloOpacity = 0.8;

// The bars laid on whole pixels of a `size` square, `margin` pixels off every edge: at panel
// sizes a bar that straddles two pixels would blur to grey.
std::array<QRectF, 5> barsOn(int size, int margin) {
  const int room = size - 2 * margin;
  int width = std::max(2, static_cast<int>(std::lround(room / 7.4)));
  int gap = std::max(1, (room - 5 * width) / 4);
  while (width > 2 && 5 * width + 4 * gap > room) --width;
  const int left = margin + (room - 5 * width - 4 * gap) / 2;
  std::array<QRectF, 5> bars;
  for (std::size_t i = 0; i < bars.size(); ++i) {
    int height = std::max(width, static_cast<int>(std::lround(kBarHeights[i] * room)));
    // A bar as tall as the room, less an odd count, centres on a half pixel.
    if ((room - height) % 2 != 0) ++height;
    bars[i] = QRectF(left + static_cast<int>(i) * (width + gap), margin + (room - height) / 2,
                     width, height);
  }
  return bars;
}

void drawBars(QPainter& painter, const std::array<QRectF, 5>& bars, double grownBy,
              const QColor& color) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  for (const QRectF& bar : bars) {
    const QRectF grown = bar.adjusted(-grownBy, -grownBy, grownBy, grownBy);
    const double radius = grown.width() / 2;
    painter.drawRoundedRect(grown, radius, radius);
  }
}

QImage transparentImage(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// The halo is the bars grown by its width, drawn opaque and laid down once at its opacity: where
// the grown bars meet, it does not darken twice.
QImage haloedMark(int size) {
  const int halo = std::max(1, static_cast<int>(std::lround(size / 12.0)));
  const std::array<QRectF, 5> bars = barsOn(size, halo);
  QImage grown = transparentImage(size);
  {
    QPainter painter(&grown);
    drawBars(painter, bars, halo, Qt::black);
  }
  QImage image = transparentImage(size);
  QPainter painter(&image);
  painter.setOpacity(kHaloOpacity);
  painter.drawImage(0, 0, grown);
  painter.setOpacity(1);
  drawBars(painter, bars, 0, Qt::white);
  return image;
}

QImage plainMark(int size, const QColor& color) {
  QImage image = transparentImage(size);
  QPainter painter(&image);
  drawBars(painter, barsOn(size, std::max(1, size / 16)), 0, color);
  return image;
}

}  // namespace

QIcon statusAreaIcon() {
  QIcon icon;
  for (const int size : kSizes) icon.addPixmap(QPixmap::fromImage(haloedMark(size)));
  return icon;
}

QIcon symbolicMark(const QColor& color) {
  QIcon icon;
  for (const int size : kSizes) icon.addPixmap(QPixmap::fromImage(plainMark(size, color)));
  return icon;
}

}  // namespace sayl
