#pragma once

#include <QDBusConnection>
#include <QObject>

#include <optional>

class QDBusVariant;
class QVariant;

namespace sayl {

// The desktop's wishes for less motion and more contrast, which every view follows: less motion
// when GNOME's "enable-animations" is off or KDE's animation factor is 0 (both through the
// desktop portal), or when the environment holds SAYL_FORCE_REDUCE_MOTION=1; more contrast when
// the portal's "contrast" asks for it. Followed through the portal's change signal; without a
// portal neither is wished. Main thread.
class DesktopAccessibility final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool reduceMotionSystem READ reduceMotionSystem NOTIFY changed)
  Q_PROPERTY(bool reduceMotionForced READ reduceMotionForced NOTIFY changed)
  Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY changed)
  Q_PROPERTY(bool increasedContrast READ increasedContrast NOTIFY changed)

 public:
  explicit DesktopAccessibility(QDBusConnection bus = QDBusConnection::sessionBus(),
                                QObject* parent = nullptr);

  bool reduceMotionSystem() const { return reduceMotionSystem_; }
  bool reduceMotionForced() const { return reduceMotionForced_; }
  bool reduceMotion() const { return reduceMotionSystem_ || reduceMotionForced_; }
  bool increasedContrast() const { return increasedContrast_; }

  // For views outside the application's desktop (tests, previews).
  void setReduceMotionForced(bool forced);

  // What one portal setting says: the reduce-motion or contrast wish it carries, none when the
  // setting is not one of these.
  struct PortalWish {
    enum class Kind { reduceMotion, increasedContrast };
    Kind kind;
    bool wished;
  };
  static std::optional<PortalWish> wishFromPortalSetting(const QString& nameSpace,
                                                         const QString& key, const QVariant& value);
  static bool forcedByEnvironment();

 Q_SIGNALS:
  void changed();

 private Q_SLOTS:
  void settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

 private:
  void apply(const PortalWish& wish);
  void readSetting(const QString& nameSpace, const QString& key);

  QDBusConnection bus_;
  bool reduceMotionSystem_ = false;
  bool reduceMotionForced_ = false;
  bool increasedContrast_ = false;
};

}  // namespace sayl
