// The desktop layer in a Wayland session on a real compositor (sway with XWayland): the
// application's windows run through XWayland, whose active window names an X11 window with the
// focus and none while a Wayland window has it, the clipboard is the compositor's, read and
// written whichever window has the focus, and the compositor's list of windows names the focused
// one's application.
#include "platform/testing/wait_until.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/desktop/desktop_services.h"
#include "platform/desktop/testing/child_process.h"
#include "platform/desktop/testing/foot_terminal.h"
#include "platform/desktop/testing/sway_session.h"
#include "platform/desktop/testing/test_window.h"
#include "platform/desktop/testing/wayland_test_environment.h"
#include "platform/log/capture_sink.h"
#include "platform/log/log_record.h"

namespace platform::desktop {
namespace {

using platform::testing::waitUntil;
using testing::ChildProcess;
using testing::FootTerminal;
using testing::TestWindow;
using testing::WaylandTestEnvironment;

// A session bus, for the accessibility part of the desktop services.
const auto* const kEnvironment = testing::useWaylandTestEnvironment(true);

class WaylandDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (WaylandTestEnvironment::session() == nullptr) {
      GTEST_SKIP() << "no Wayland session (sway is not installed)";
    }
  }

  bool logged(const std::string& prefix) const {
    for (const auto& record : log_.records()) {
      if (record.message.starts_with(prefix)) return true;
    }
    return false;
  }

  platform::log::ScopedCaptureSink log_;
};

TEST_F(WaylandDesktopTest, TheWindowsRunThroughXWayland) {
  EXPECT_EQ(QGuiApplication::platformName(), "xcb");
}

// A paste into a Wayland window saves the user's clipboard, puts the transcript there and gives
// the clipboard back, all while that window has the focus.
TEST_F(WaylandDesktopTest, TheClipboardIsTheCompositorsWhicheverWindowHasTheFocus) {
  DesktopServices services = makeDesktopServices();
  Pasteboard& pasteboard = *services.pasteboard;
  FootTerminal terminal(*WaylandTestEnvironment::session());
  ChildProcess copy({"wl-copy", "--foreground", "the user's own"}, 3);
  ASSERT_TRUE(waitUntil([&] { return pasteboard.string() == "the user's own"; },
                        "the Wayland application's clipboard"));
  const std::vector<PasteboardItem> saved = pasteboard.items();
  ASSERT_EQ(saved.size(), 1u);

  const std::int64_t before = pasteboard.changeCount();
  pasteboard.setString("the transcript");
  EXPECT_GT(pasteboard.changeCount(), before);
  EXPECT_EQ(WaylandTestEnvironment::session()->clipboardText(), "the transcript");
  EXPECT_EQ(pasteboard.string(), "the transcript");

  pasteboard.writeItems(saved);
  EXPECT_EQ(WaylandTestEnvironment::session()->clipboardText(), "the user's own");
  pasteboard.clearContents();
  EXPECT_EQ(pasteboard.string(), std::nullopt);
  EXPECT_TRUE(pasteboard.items().empty());
}

// An X11 window with the focus is known as on an X11 desktop, its process too; while a Wayland
// window has the focus XWayland names none, so a paste never raises an X11 window left behind.
TEST_F(WaylandDesktopTest, XWaylandsActiveWindowNamesOnlyAnX11WindowWithTheFocus) {
  testing::SwaySession& session = *WaylandTestEnvironment::session();
  DesktopServices services = makeDesktopServices();
  EXPECT_FALSE(services.workspaceKnowsFocus);
  Workspace& workspace = *services.workspace;
  TestWindow window;
  ASSERT_TRUE(waitUntil(
      [&] {
        const auto front = workspace.frontmostApplication();
        return front && front->pid == window.pid();
      },
      "the X11 window to be in front"));
  EXPECT_TRUE(workspace.hasFocusedX11Window());

  FootTerminal terminal(session);
  EXPECT_TRUE(
      waitUntil([&] { return !workspace.hasFocusedX11Window(); }, "XWayland to name no window"));
  EXPECT_EQ(workspace.frontmostApplication(), std::nullopt);
  EXPECT_TRUE(logged("Wayland session: the focused window"));
}

// sway lists its windows: the workspace names the focused window's application, a Wayland
// window's application id or an XWayland window's X11 class, and only listens, so the focus stays
// where the user put it.
TEST_F(WaylandDesktopTest, AWlrootsSessionsWorkspaceNamesTheFocusedApplication) {
  testing::SwaySession& session = *WaylandTestEnvironment::session();
  DesktopServices services = makeDesktopServices();
  Workspace& workspace = *services.workspace;
  TestWindow window;
  ASSERT_TRUE(waitUntil([&] { return !session.focusedWindow().empty(); }, "the X11 window"));
  const std::string windowClass = session.focusedWindow();
  FootTerminal terminal(session);
  EXPECT_TRUE(waitUntil(
      [&] { return workspace.focusedApplicationIdentifiers() == std::vector<std::string>{"foot"}; },
      "the terminal to be named"));

  ASSERT_TRUE(session.command("[title=" + std::string(TestWindow::kTitle) + "] focus"));
  // By its class first, as on an X11 desktop.
  EXPECT_TRUE(waitUntil(
      [&] {
        const std::vector<std::string> names = workspace.focusedApplicationIdentifiers();
        return !names.empty() && names.front() == windowClass;
      },
      "the X11 window to be named"));
  EXPECT_EQ(session.focusedWindow(), windowClass);
}

}  // namespace
}  // namespace platform::desktop
