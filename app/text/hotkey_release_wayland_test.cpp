// The hot key in a Wayland session read through XWayland, on a real compositor (sway): XWayland
// hears keys only while an X11 window has the focus, so a hold whose key is let go in a Wayland
// window would never end; it ends when the focus leaves the X11 windows, as a release would.
#include <linux/input-event-codes.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/text/hotkey_monitor.h"
#include "app/text/testing/session_hotkey_test.h"
#include "platform/desktop/testing/foot_terminal.h"
#include "platform/desktop/testing/sway_session.h"
#include "platform/desktop/testing/wayland_test_environment.h"
#include "platform/desktop/testing/xterm_terminal.h"
#include "platform/log/capture_sink.h"
#include "platform/testing/wait_until.h"
#include "platform/text/number_text.h"

namespace sayl {
namespace {

using platform::desktop::testing::WaylandTestEnvironment;
using platform::desktop::testing::XTermTerminal;

const auto* const kEnvironment = platform::desktop::testing::useWaylandTestEnvironment(true);

// The user's key, as XWayland hears it while an X11 window has the focus, by its X key code.
const std::string rightAlt = std::to_string(KEY_RIGHTALT + 8);

class HotkeyReleaseWaylandTest : public testing::SessionHotkeyTest {
 protected:
  void SetUp() override {
    if (WaylandTestEnvironment::session() == nullptr) {
      GTEST_SKIP() << "no Wayland session (sway is not installed)";
    }
    ASSERT_TRUE(input_.roads.listensInX11WindowsOnly());
    makeMonitor();
  }

  void TearDown() override {
    if (keyHeld_) std::system(("xdotool keyup " + rightAlt).c_str());
    SessionHotkeyTest::TearDown();
  }

  platform::log::ScopedCaptureSink log_;
  bool keyHeld_ = false;
};

TEST_F(HotkeyReleaseWaylandTest, AHoldEndsWhenTheFocusLeavesTheX11Windows) {
  platform::desktop::testing::SwaySession& session = *WaylandTestEnvironment::session();
  platform::desktop::testing::FootTerminal wayland(session);
  XTermTerminal terminal;
  ASSERT_TRUE(platform::testing::waitUntil([&] { return session.focusedWindow() == "XTerm"; },
                                           "xterm's focus"));
  monitor_->startMonitoring();
  ASSERT_TRUE(monitor_->isTapActive());

  ASSERT_EQ(std::system(("xdotool keydown " + rightAlt).c_str()), 0);
  keyHeld_ = true;
  ASSERT_TRUE(waitForEvents({DictationEvent::start}));
  ASSERT_TRUE(wayland.focus());
  EXPECT_TRUE(waitForEvents({DictationEvent::start, DictationEvent::stop}));
}

// Between two X11 windows the hold goes on: the keys are still heard there.
TEST_F(HotkeyReleaseWaylandTest, AHoldGoesOnWhenTheFocusMovesToAnotherX11Window) {
  platform::desktop::testing::SwaySession& session = *WaylandTestEnvironment::session();
  XTermTerminal first;
  XTermTerminal second;
  monitor_->startMonitoring();
  ASSERT_EQ(std::system(("xdotool keydown " + rightAlt).c_str()), 0);
  keyHeld_ = true;
  ASSERT_TRUE(waitForEvents({DictationEvent::start}));
  ASSERT_TRUE(session.command("[pid=" + platform::text::integerText(first.pid()) + "] focus"));
  ASSERT_TRUE(platform::testing::waitUntil(
      [&] {
        const auto front = desktop_.workspace->frontmostApplication();
        return front && front->pid == first.pid();
      },
      "the first xterm to have the focus"));
  ASSERT_EQ(std::system(("xdotool keyup " + rightAlt).c_str()), 0);
  keyHeld_ = false;
  EXPECT_TRUE(waitForEvents({DictationEvent::start, DictationEvent::stop}));
}

}  // namespace
}  // namespace sayl
