#include "app/ui/motion/desktop_accessibility.h"

#include <gtest/gtest.h>

#include <QDBusVariant>
#include <QVariant>

#include <cstdlib>

namespace sayl {
namespace desktop_accessibility_test {

using Kind = DesktopAccessibility::PortalWish::Kind;

struct PortalCase {
  const char* nameSpace;
  const char* key;
  QVariant value;
  bool known;
  Kind kind;
  bool wished;
};

TEST(DesktopAccessibility, ReadsTheDesktopsWishesFromPortalSettings) {
  const PortalCase cases[] = {
      {"org.gnome.desktop.interface", "enable-animations", QVariant(false), true,
       Kind::reduceMotion, true},
      {"org.gnome.desktop.interface", "enable-animations", QVariant(true), true, Kind::reduceMotion,
       false},
      // The portal may wrap the value in a variant of its own.
      {"org.gnome.desktop.interface", "enable-animations",
       QVariant::fromValue(QDBusVariant(QVariant(false))), true, Kind::reduceMotion, true},
      {"org.kde.kdeglobals.KDE", "AnimationDurationFactor", QVariant(0.0), true, Kind::reduceMotion,
       true},
      {"org.kde.kdeglobals.KDE", "AnimationDurationFactor", QVariant(0.5), true, Kind::reduceMotion,
       false},
      {"org.freedesktop.appearance", "contrast", QVariant(1u), true, Kind::increasedContrast, true},
      {"org.freedesktop.appearance", "contrast", QVariant(0u), true, Kind::increasedContrast,
       false},
      {"org.freedesktop.appearance", "color-scheme", QVariant(1u), false, Kind::reduceMotion,
       false},
  };
  for (const PortalCase& c : cases) {
    const auto wish = DesktopAccessibility::wishFromPortalSetting(
        QString::fromUtf8(c.nameSpace), QString::fromUtf8(c.key), c.value);
    ASSERT_EQ(wish.has_value(), c.known) << c.nameSpace << " " << c.key;
    if (!wish) continue;
    EXPECT_EQ(wish->kind, c.kind) << c.key;
    EXPECT_EQ(wish->wished, c.wished) << c.key;
  }
}

TEST(DesktopAccessibility, TheEnvironmentForcesReducedMotionOnlyWithOne) {
  for (const auto& [value, forced] : {std::pair{"1", true}, std::pair{"0", false},
                                      std::pair{"yes", false}, std::pair{"", false}}) {
    setenv("SAYL_FORCE_REDUCE_MOTION", value, 1);
    EXPECT_EQ(DesktopAccessibility::forcedByEnvironment(), forced) << value;
  }
  unsetenv("SAYL_FORCE_REDUCE_MOTION");
  EXPECT_FALSE(DesktopAccessibility::forcedByEnvironment());
}

}  // namespace desktop_accessibility_test
}  // namespace sayl
