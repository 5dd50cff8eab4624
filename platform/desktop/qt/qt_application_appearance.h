#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

#include <optional>

#include "platform/desktop/appearance.h"

namespace platform::desktop {

// Light and dark palettes for the whole Qt application. The desktop's preference is the
// "color-scheme" setting of the desktop portal ("org.freedesktop.appearance"), asked at start and
// followed through the portal's change signal; without a portal the desktop counts as light.
// Needs a QGuiApplication.
class QtApplicationAppearance final : public QObject, public ApplicationAppearance {
  Q_OBJECT

 public:
  explicit QtApplicationAppearance(QDBusConnection bus = QDBusConnection::sessionBus());

  void setForcedScheme(std::optional<ColorScheme> scheme) override;
  std::optional<ColorScheme> forcedScheme() const override { return forced_; }
  ColorScheme effectiveScheme() const override;

  // The desktop's preference as last read from the portal; light until it answered.
  ColorScheme desktopScheme() const { return desktop_; }
  // Whether the portal has told its preference yet.
  bool knowsDesktopScheme() const { return desktopSchemeKnown_; }

 private Q_SLOTS:
  void settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

 private:
  void readDesktopScheme();
  void applyPalette();

  QDBusConnection bus_;
  std::optional<ColorScheme> forced_;
  ColorScheme desktop_ = ColorScheme::light;
  bool desktopSchemeKnown_ = false;
};

}  // namespace platform::desktop
