#include "app/shell/status_area_icon.h"

#include <QColor>
#include <QIcon>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRectF>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>

namespace sayl {
namespace {

// The sizes status areas and menus ask for, from a 16-pixel panel to a large one at twice the
// scale.
constexpr int kSizes[] = {16, 22, 24, 32, 48, 64};

// The bars of our waveform, as fractions of the tallest, left to right.
constexpr std::array<double, 5> kBarHeights = {4.0 / 14, 9.0 / 14, 1.0, 7.0 / 14, 3.0 / 14};

// Dark enough to set white bars off a light panel, light enough to leave a dark panel dark.
constexpr double kHaloOpacity = 0.8;

// The name the install gives resources/icons/sayl-symbolic.svg in the hicolor theme.
constexpr auto kSymbolicName = "sayl-symbolic";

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

// Our pictures under the name of a theme's icon. A status notifier item sends both: a panel that
// finds the name in its theme draws that icon, and whatever draws the pictures instead (a panel
// that does not find it, or Qt itself for an embedded tray icon) draws ours, where the theme's
// icon, drawn as it stands, would be a fixed grey that fades on a light panel.
class NamedPictures final : public QIconEngine {
 public:
  NamedPictures(QIcon pictures, QString name)
      : pictures_(std::move(pictures)), name_(std::move(name)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    pictures_.paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return pictures_.actualSize(size, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return pictures_.pixmap(size, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return pictures_.availableSizes(mode, state);
  }
  QString iconName() override { return name_; }
  bool isNull() override { return pictures_.isNull(); }
  QString key() const override { return QStringLiteral("NamedPictures"); }
  QIconEngine* clone() const override { return std::make_unique<NamedPictures>(*this).release(); }

 private:
  QIcon pictures_;
  QString name_;
};

}  // namespace

QIcon statusAreaIcon() {
  QIcon pictures;
  for (const int size : kSizes) pictures.addPixmap(QPixmap::fromImage(haloedMark(size)));
  const QString name = QString::fromLatin1(kSymbolicName);
  if (!QIcon::hasThemeIcon(name)) return pictures;
  return QIcon(std::make_unique<NamedPictures>(std::move(pictures), name).release());
}

QIcon symbolicMark(const QColor& color) {
  QIcon icon;
  for (const int size : kSizes) icon.addPixmap(QPixmap::fromImage(plainMark(size, color)));
  return icon;
}

}  // namespace sayl
