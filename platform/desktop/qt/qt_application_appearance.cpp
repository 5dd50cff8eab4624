#include "platform/desktop/qt/qt_application_appearance.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>

#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace platform::desktop {
namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kColorSchemeKey = QStringLiteral("color-scheme");

const log::Logger& appearanceLogger() {
  static const log::Logger instance(std::string(log::kAppSubsystem), "Appearance");
  return instance;
}

// The portal answers a variant that may hold another variant around the number: 1 prefers dark,
// 2 prefers light, 0 has no preference.
ColorScheme schemeFromPortalValue(QVariant value) {
  while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
    value = value.value<QDBusVariant>().variant();
  }
  return value.toUInt() == 1 ? ColorScheme::dark : ColorScheme::light;
}

QPalette paletteFor(ColorScheme scheme) {
  if (scheme == ColorScheme::light) {
    QPalette palette(QColor(0xef, 0xef, 0xef));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, QColor(0x1d, 0x1d, 0x1f));
    palette.setColor(QPalette::WindowText, QColor(0x1d, 0x1d, 0x1f));
    palette.setColor(QPalette::ButtonText, QColor(0x1d, 0x1d, 0x1f));
    palette.setColor(QPalette::Highlight, QColor(0x30, 0x8c, 0xc6));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
  }
  QPalette palette(QColor(0x35, 0x35, 0x35), QColor(0x1e, 0x1e, 0x1e));
  palette.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
  palette.setColor(QPalette::AlternateBase, QColor(0x35, 0x35, 0x35));
  palette.setColor(QPalette::Text, QColor(0xf0, 0xf0, 0xf0));
  palette.setColor(QPalette::WindowText, QColor(0xf0, 0xf0, 0xf0));
  palette.setColor(QPalette::ButtonText, QColor(0xf0, 0xf0, 0xf0));
  palette.setColor(QPalette::ToolTipBase, QColor(0x2a, 0x2a, 0x2a));
  palette.setColor(QPalette::ToolTipText, QColor(0xf0, 0xf0, 0xf0));
  palette.setColor(QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0x9a));
  palette.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::Link, QColor(0x5a, 0xa9, 0xe6));
  palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
  palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
  return palette;
}

}  // namespace

QtApplicationAppearance::QtApplicationAppearance(QDBusConnection bus) : bus_(std::move(bus)) {
  readDesktopScheme();
  if (bus_.isConnected()) {
    // The slot's variant type must be known to the meta-type system before D-Bus matches it.
    qRegisterMetaType<QDBusVariant>();
    if (!bus_.connect(kPortalService, kPortalPath, kSettingsInterface,
                      QStringLiteral("SettingChanged"), this,
                      SLOT(settingChanged(QString, QString, QDBusVariant)))) {
      appearanceLogger().notice("Changes of the desktop's colour preference are not followed");
    }
  }
  applyPalette();
}

void QtApplicationAppearance::setForcedScheme(std::optional<ColorScheme> scheme) {
  forced_ = scheme;
  applyPalette();
}

ColorScheme QtApplicationAppearance::effectiveScheme() const { return forced_.value_or(desktop_); }

void QtApplicationAppearance::settingChanged(const QString& nameSpace, const QString& key,
                                             const QDBusVariant& value) {
  if (nameSpace != kAppearanceNamespace || key != kColorSchemeKey) return;
  desktop_ = schemeFromPortalValue(value.variant());
  desktopSchemeKnown_ = true;
  if (!forced_) applyPalette();
}

void QtApplicationAppearance::readDesktopScheme() {
  if (!bus_.isConnected()) {
    appearanceLogger().debug("No session bus: the desktop's colour preference counts as light");
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                     kSettingsInterface, QStringLiteral("Read"));
  call << kAppearanceNamespace << kColorSchemeKey;
  // Asked without blocking start-up: the application shows light until the portal answers.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 2000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            const QDBusPendingReply<QVariant> reply = *finished;
            if (reply.isError()) {
              appearanceLogger().debug(
                  "The desktop portal gives no colour preference (%{public}s): light",
                  reply.error().message().toStdString());
              return;
            }
            desktop_ = schemeFromPortalValue(reply.value());
            desktopSchemeKnown_ = true;
            if (!forced_) applyPalette();
          });
}

void QtApplicationAppearance::applyPalette() {
  QGuiApplication::setPalette(paletteFor(effectiveScheme()));
}

}  // namespace platform::desktop
