// The desktop layer in a Wayland session on a real compositor (sway with XWayland): the
// application's windows run through XWayland, whose active window is not the focused one.
#include "platform/testing/wait_until.h"

#include <QGuiApplication>

#include <gtest/gtest.h>


#include "platform/desktop/desktop_services.h"
#include "platform/desktop/testing/test_window.h"
#include "platform/desktop/testing/wayland_test_environment.h"
#include "platform/log/capture_sink.h"
#include "platform/log/log_record.h"

namespace platform::desktop {
namespace {

using platform::testing::waitUntil;
using testing::TestWindow;
using testing::WaylandTestEnvironment;

const auto* const kEnvironment = testing::useWaylandTestEnvironment();

class WaylandDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (WaylandTestEnvironment::session() == nullptr) {
      GTEST_SKIP() << "no Wayland session (sway is not installed)";
    }
  }
};

TEST_F(WaylandDesktopTest, TheWindowsRunThroughXWayland) {
  EXPECT_EQ(QGuiApplication::platformName(), "xcb");
}

// XWayland's active window is not the focused window there: the workspace asks nothing of it,
// so a paste never raises a stale X11 window.
TEST_F(WaylandDesktopTest, AWaylandSessionsWorkspaceNamesNoFrontmostApplication) {
  platform::log::ScopedCaptureSink log;
  DesktopServices services = makeDesktopServices();
  EXPECT_FALSE(services.workspaceKnowsFocus);
  TestWindow window;
  EXPECT_EQ(services.workspace->frontmostApplication(), std::nullopt);
  EXPECT_FALSE(services.workspace->activate(window.pid()));
  bool said = false;
  for (const auto& record : log.records()) {
    said = said || record.message.starts_with("Wayland session: the focused window");
  }
  EXPECT_TRUE(said);
}

}  // namespace
}  // namespace platform::desktop
