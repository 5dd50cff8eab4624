// The recording indicator in a Wayland session on a real compositor (sway with XWayland, where
// the application's windows run): while it shows, the window the user was typing into keeps the
// keyboard focus, so live typing reaches it.
#include "app/ui/indicator/indicator_overlay_window.h"

#include <gtest/gtest.h>

#include <QQuickWindow>

#include <memory>
#include <string>

#include "platform/desktop/testing/sway_session.h"
#include "platform/desktop/testing/wayland_test_environment.h"
#include "platform/desktop/testing/xterm_terminal.h"
#include "platform/input/synthetic_event_ledger.h"
#include "platform/input/x11/x11_synthetic_keyboard.h"
#include "platform/testing/wait_until.h"

namespace sayl {
namespace {

using platform::desktop::testing::WaylandTestEnvironment;
using platform::desktop::testing::XTermTerminal;
using platform::testing::waitUntil;

const auto* const kEnvironment = platform::desktop::testing::useWaylandTestEnvironment();

TEST(IndicatorOverlayWindowWaylandTest, ShowingItLeavesTheFocusWithTheWindowTypedInto) {
  platform::desktop::testing::SwaySession* session = WaylandTestEnvironment::session();
  if (session == nullptr) GTEST_SKIP() << "no Wayland session (sway is not installed)";
  XTermTerminal terminal;
  ASSERT_TRUE(waitUntil([&] { return session->focusedWindow() == "XTerm"; }, "xterm's focus"));

  auto model = std::make_unique<IndicatorModel>();
  IndicatorOverlayWindow indicator(std::move(model));
  ASSERT_NE(indicator.window(), nullptr);
  indicator.model().setStatus(DictationIndicatorStatus::recording);
  indicator.setFollowsMouse(true);
  ASSERT_TRUE(
      waitUntil([&] { return indicator.window()->isExposed(); }, "the indicator to be exposed"));

  // Typed the way live typing types into an X11 window here.
  auto keyboard = platform::input::x11::X11SyntheticKeyboard::open(
      std::make_shared<platform::input::SyntheticEventLedger>());
  ASSERT_NE(keyboard, nullptr);
  ASSERT_TRUE(keyboard->typeText("typed while it shows"));
  EXPECT_TRUE(terminal.waitForText("typed while it shows"));
  EXPECT_EQ(session->focusedWindow(), "XTerm");
}

}  // namespace
}  // namespace sayl
