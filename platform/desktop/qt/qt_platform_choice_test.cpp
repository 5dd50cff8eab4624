#include "platform/desktop/qt/qt_platform_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace platform::desktop {
namespace {

struct PlatformCase {
  const char* name;
  input::DesktopSession session;
  bool userNamedPlatform;
  std::optional<std::string> platform;
};

class QtPlatformChoiceTest : public ::testing::TestWithParam<PlatformCase> {};

TEST_P(QtPlatformChoiceTest, TheWindowsRunThroughXWaylandInAWaylandSession) {
  const PlatformCase& test = GetParam();
  EXPECT_EQ(qtPlatformForSession(test.session, test.userNamedPlatform), test.platform);
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, QtPlatformChoiceTest,
    ::testing::Values(
        PlatformCase{"X11SessionLeavesItToQt", {false, true, "x11"}, false, std::nullopt},
        PlatformCase{"WaylandWithXWayland", {true, true, "wayland"}, false, "xcb"},
        PlatformCase{"SessionTypeAloneWithXWayland", {false, true, "wayland"}, false, "xcb"},
        PlatformCase{
            "WaylandWithoutXWaylandLeavesItToQt", {true, false, "wayland"}, false, std::nullopt},
        PlatformCase{"ThePluginTheUserNamedStays", {true, true, "wayland"}, true, std::nullopt}),
    [](const ::testing::TestParamInfo<PlatformCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace platform::desktop
