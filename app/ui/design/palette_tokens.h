#pragma once

#include <QColor>
#include <QObject>

#include "app/ui/design/palette.h"

namespace sayl {

class DesktopAccessibility;

// The palette as QML reads it (the "SaylPalette" singleton): every token resolved for the current
// appearance, light or dark as the application's palette shows, with the desktop's contrast wish.
// Tokens change, and notify, when either does.
class PaletteTokens final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool dark READ dark NOTIFY appearanceChanged)
  Q_PROPERTY(QColor glowIndigo READ glowIndigo CONSTANT)
  Q_PROPERTY(QColor glowPink READ glowPink CONSTANT)
  Q_PROPERTY(QColor glowCyan READ glowCyan CONSTANT)
  Q_PROPERTY(QColor glowViolet READ glowViolet CONSTANT)
  Q_PROPERTY(QColor canvas READ canvas NOTIFY appearanceChanged)
  Q_PROPERTY(QColor surface READ surface NOTIFY appearanceChanged)
  Q_PROPERTY(QColor ink READ ink NOTIFY appearanceChanged)
  Q_PROPERTY(QColor inkSecondary READ inkSecondary NOTIFY appearanceChanged)
  Q_PROPERTY(QColor inkTertiary READ inkTertiary NOTIFY appearanceChanged)
  Q_PROPERTY(QColor accent READ accent NOTIFY appearanceChanged)
  Q_PROPERTY(QColor alert READ alert NOTIFY appearanceChanged)
  Q_PROPERTY(QColor hairline READ hairline NOTIFY appearanceChanged)

 public:
  explicit PaletteTokens(DesktopAccessibility* accessibility, QObject* parent = nullptr);

  // The appearance now: dark when the application's window colour is dark.
  Appearance appearance() const;
  bool dark() const { return appearanceIsDark(appearance()); }

  static QColor toQColor(const SrgbColor& color);
  QColor glowIndigo() const { return toQColor(SrgbColor::fromRgb24(Palette::glowIndigo)); }
  QColor glowPink() const { return toQColor(SrgbColor::fromRgb24(Palette::glowPink)); }
  QColor glowCyan() const { return toQColor(SrgbColor::fromRgb24(Palette::glowCyan)); }
  QColor glowViolet() const { return toQColor(SrgbColor::fromRgb24(Palette::glowViolet)); }
  QColor canvas() const { return resolve(Palette::canvas); }
  QColor surface() const { return resolve(Palette::surface); }
  QColor ink() const { return resolve(Palette::ink); }
  QColor inkSecondary() const { return resolve(Palette::inkSecondary); }
  QColor inkTertiary() const { return resolve(Palette::inkTertiary); }
  QColor accent() const { return resolve(Palette::accent); }
  QColor alert() const { return resolve(Palette::alert); }
  QColor hairline() const { return toQColor(Palette::hairline(appearance())); }

  // A perceptual mix of two colours, for QML.
  Q_INVOKABLE QColor mix(const QColor& from, const QColor& to, double fraction) const;

 Q_SIGNALS:
  void appearanceChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QColor resolve(const PaletteColorDefinition& definition) const;

  DesktopAccessibility* accessibility_;
};

}  // namespace sayl
