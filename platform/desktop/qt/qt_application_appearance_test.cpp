#include "platform/desktop/qt/qt_application_appearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QGuiApplication>
#include <QPalette>

#include <gtest/gtest.h>

#include <optional>

#include "platform/desktop/testing/private_session_bus.h"
#include "platform/testing/wait_until.h"

namespace platform::desktop {
namespace {

using platform::testing::waitUntil;

const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");

// Stands in for the desktop portal's settings on a private bus.
class FakePortal : public QDBusVirtualObject {
 public:
  FakePortal(QDBusConnection connection, unsigned colorScheme)
      : connection_(std::move(connection)), colorScheme_(colorScheme) {
    connection_.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    connection_.registerVirtualObject(kPath, this, QDBusConnection::SingleNode);
  }
  ~FakePortal() override { connection_.unregisterObject(kPath); }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != QStringLiteral("Read")) return false;
    const QList<QVariant> arguments = message.arguments();
    if (arguments.value(0).toString() != QStringLiteral("org.freedesktop.appearance") ||
        arguments.value(1).toString() != QStringLiteral("color-scheme")) {
      connection.send(message.createErrorReply(
          QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("unknown")));
      return true;
    }
    // The portal wraps the number in a variant inside the reply's variant.
    const QVariant inner = QVariant::fromValue(QDBusVariant(QVariant::fromValue(colorScheme_)));
    connection.send(message.createReply(QVariant::fromValue(QDBusVariant(inner))));
    return true;
  }
  QString introspect(const QString&) const override { return {}; }

  void change(const QString& nameSpace, unsigned colorScheme) {
    colorScheme_ = colorScheme;
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface,
                                                     QStringLiteral("SettingChanged"));
    signal << nameSpace << QStringLiteral("color-scheme")
           << QVariant::fromValue(QDBusVariant(QVariant::fromValue(colorScheme)));
    connection_.send(signal);
  }

 private:
  QDBusConnection connection_;
  unsigned colorScheme_;
};

bool paletteIsDark() { return QGuiApplication::palette().color(QPalette::Window).lightness() < 128; }

class QtApplicationAppearanceTest : public ::testing::Test {
 protected:
  QtApplicationAppearanceTest()
      : portalBus_(QDBusConnection::connectToBus(QString::fromStdString(bus_.address()),
                                                 QStringLiteral("portal"))),
        clientBus_(QDBusConnection::connectToBus(QString::fromStdString(bus_.address()),
                                                 QStringLiteral("client"))) {}
  ~QtApplicationAppearanceTest() override {
    QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
  }

  testing::PrivateSessionBus bus_;
  QDBusConnection portalBus_;
  QDBusConnection clientBus_;
};

TEST_F(QtApplicationAppearanceTest, FollowsTheDesktopsPreferenceAndItsChanges) {
  FakePortal portal(portalBus_, 1);
  QtApplicationAppearance appearance(clientBus_);
  ASSERT_TRUE(waitUntil([&] { return appearance.knowsDesktopScheme(); }));
  EXPECT_EQ(appearance.effectiveScheme(), ColorScheme::dark);
  EXPECT_TRUE(paletteIsDark());

  portal.change(QStringLiteral("org.freedesktop.appearance"), 2);
  ASSERT_TRUE(waitUntil([&] { return appearance.desktopScheme() == ColorScheme::light; }));
  EXPECT_FALSE(paletteIsDark());
}

TEST_F(QtApplicationAppearanceTest, AForcedSchemeWinsUntilItIsCleared) {
  FakePortal portal(portalBus_, 2);
  QtApplicationAppearance appearance(clientBus_);
  ASSERT_TRUE(waitUntil([&] { return appearance.knowsDesktopScheme(); }));

  appearance.setForcedScheme(ColorScheme::dark);
  EXPECT_TRUE(paletteIsDark());
  // A desktop change while forced leaves the forced look alone.
  portal.change(QStringLiteral("org.freedesktop.appearance"), 0);
  portal.change(QStringLiteral("org.freedesktop.appearance"), 2);
  QCoreApplication::processEvents();
  EXPECT_TRUE(paletteIsDark());

  appearance.setForcedScheme(std::nullopt);
  EXPECT_EQ(appearance.effectiveScheme(), ColorScheme::light);
  EXPECT_FALSE(paletteIsDark());
}

TEST_F(QtApplicationAppearanceTest, SettingsOfOtherNamespacesAreIgnored) {
  FakePortal portal(portalBus_, 1);
  QtApplicationAppearance appearance(clientBus_);
  ASSERT_TRUE(waitUntil([&] { return appearance.knowsDesktopScheme(); }));
  portal.change(QStringLiteral("org.example.other"), 2);
  portal.change(QStringLiteral("org.freedesktop.appearance"), 1);
  ASSERT_TRUE(waitUntil([&] { return appearance.desktopScheme() == ColorScheme::dark; }));
  EXPECT_TRUE(paletteIsDark());
}

TEST_F(QtApplicationAppearanceTest, WithoutAPortalTheDesktopCountsAsLight) {
  QtApplicationAppearance appearance(clientBus_);
  QCoreApplication::processEvents();
  EXPECT_EQ(appearance.effectiveScheme(), ColorScheme::light);
  EXPECT_FALSE(paletteIsDark());
  appearance.setForcedScheme(ColorScheme::dark);
  EXPECT_TRUE(paletteIsDark());
}

}  // namespace
}  // namespace platform::desktop
