#include "app/ui/design/palette_tokens.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

#include "app/ui/design/oklab.h"
#include "app/ui/motion/desktop_accessibility.h"

namespace sayl {

PaletteTokens::PaletteTokens(DesktopAccessibility* accessibility, QObject* parent)
    : QObject(parent), accessibility_(accessibility) {
  if (accessibility_) {
    connect(accessibility_, &DesktopAccessibility::changed, this,
            &PaletteTokens::appearanceChanged);
  }
  if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

Appearance PaletteTokens::appearance() const {
  const bool darkWindow = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
  return {.bestMatch = darkWindow ? AppearanceName::dark : AppearanceName::light,
          .systemIncreasedContrast = accessibility_ && accessibility_->increasedContrast()};
}

QColor PaletteTokens::toQColor(const SrgbColor& color) {
  return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                          static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

QColor PaletteTokens::resolve(const PaletteColorDefinition& definition) const {
  return toQColor(dynamicPaletteColor(appearance(), definition));
}

QColor PaletteTokens::mix(const QColor& from, const QColor& to, double fraction) const {
  const auto srgb = [](const QColor& color) {
    return SrgbColor{color.redF(), color.greenF(), color.blueF(), color.alphaF()};
  };
  return toQColor(mixPerceptual(srgb(from), srgb(to), fraction));
}

bool PaletteTokens::eventFilter(QObject* watched, QEvent* event) {
  if (watched == QCoreApplication::instance() &&
      event->type() == QEvent::ApplicationPaletteChange) {
    Q_EMIT appearanceChanged();
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace sayl
