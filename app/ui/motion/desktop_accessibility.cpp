#include "app/ui/motion/desktop_accessibility.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QVariant>

#include <cstdlib>
#include <cstring>

#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace sayl {
namespace {

const QString kAccessibilityPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kAccessibilityPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kAccessibilitySettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGnomeInterface = QStringLiteral("org.gnome.desktop.interface");
const QString kGnomeAnimationsKey = QStringLiteral("enable-animations");
const QString kKdeGlobals = QStringLiteral("org.kde.kdeglobals.KDE");
const QString kKdeAnimationFactorKey = QStringLiteral("AnimationDurationFactor");
const QString kAppearanceInterface = QStringLiteral("org.freedesktop.appearance");
const QString kContrastKey = QStringLiteral("contrast");

const platform::log::Logger& desktopAccessibilityLogger() {
  static const platform::log::Logger instance(std::string(platform::log::kAppSubsystem),
                                              "Accessibility");
  return instance;
}

// The portal wraps values in one or more variants.
QVariant unwrappedPortalValue(QVariant value) {
  while (value.userType() == qMetaTypeId<QDBusVariant>()) {
    value = value.value<QDBusVariant>().variant();
  }
  return value;
}

}  // namespace

DesktopAccessibility::DesktopAccessibility(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), reduceMotionForced_(forcedByEnvironment()) {
  if (!bus_.isConnected()) {
    desktopAccessibilityLogger().debug("No session bus: the desktop's motion wish is unknown");
    return;
  }
  qRegisterMetaType<QDBusVariant>();
  bus_.connect(kAccessibilityPortalService, kAccessibilityPortalPath,
               kAccessibilitySettingsInterface, QStringLiteral("SettingChanged"), this,
               SLOT(settingChanged(QString, QString, QDBusVariant)));
  readSetting(kGnomeInterface, kGnomeAnimationsKey);
  readSetting(kKdeGlobals, kKdeAnimationFactorKey);
  readSetting(kAppearanceInterface, kContrastKey);
}

void DesktopAccessibility::setReduceMotionForced(bool forced) {
  if (reduceMotionForced_ == forced) return;
  reduceMotionForced_ = forced;
  Q_EMIT changed();
}

bool DesktopAccessibility::forcedByEnvironment() {
  const char* value = std::getenv("SAYL_FORCE_REDUCE_MOTION");
  return value && std::strcmp(value, "1") == 0;
}

std::optional<DesktopAccessibility::PortalWish> DesktopAccessibility::wishFromPortalSetting(
    const QString& nameSpace, const QString& key, const QVariant& value) {
  const QVariant plain = unwrappedPortalValue(value);
  if (nameSpace == kGnomeInterface && key == kGnomeAnimationsKey) {
    return PortalWish{PortalWish::Kind::reduceMotion, !plain.toBool()};
  }
  if (nameSpace == kKdeGlobals && key == kKdeAnimationFactorKey) {
    bool ok = false;
    const double factor = plain.toDouble(&ok);
    return PortalWish{PortalWish::Kind::reduceMotion, ok && factor <= 0};
  }
  if (nameSpace == kAppearanceInterface && key == kContrastKey) {
    return PortalWish{PortalWish::Kind::increasedContrast, plain.toUInt() == 1};
  }
  return std::nullopt;
}

void DesktopAccessibility::settingChanged(const QString& nameSpace, const QString& key,
                                          const QDBusVariant& value) {
  if (const auto wish = wishFromPortalSetting(nameSpace, key, value.variant())) apply(*wish);
}

void DesktopAccessibility::apply(const PortalWish& wish) {
  bool& field =
      wish.kind == PortalWish::Kind::reduceMotion ? reduceMotionSystem_ : increasedContrast_;
  if (field == wish.wished) return;
  field = wish.wished;
  Q_EMIT changed();
}

void DesktopAccessibility::readSetting(const QString& nameSpace, const QString& key) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(kAccessibilityPortalService, kAccessibilityPortalPath,
                                     kAccessibilitySettingsInterface, QStringLiteral("Read"));
  call << nameSpace << key;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 2000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, nameSpace, key](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            const QDBusPendingReply<QVariant> reply = *finished;
            if (reply.isError()) return;  // a desktop without this setting
            if (const auto wish = wishFromPortalSetting(nameSpace, key, reply.value())) {
              apply(*wish);
            }
          });
}

}  // namespace sayl
