// The recording indicator in GNOME's Wayland session (mutter headless with XWayland, where the
// application's windows run): while it shows, the X11 window the user was typing into keeps the
// keyboard focus, so live typing reaches it.
#include "app/ui/indicator/indicator_overlay_window.h"

#include <gtest/gtest.h>

#include <QQuickWindow>

#include <memory>
#include <string>

#include "platform/desktop/testing/mutter_session.h"
#include "platform/desktop/testing/mutter_test_environment.h"
#include "platform/desktop/testing/xterm_terminal.h"
#include "platform/input/synthetic_event_ledger.h"
#include "platform/input/x11/x11_synthetic_keyboard.h"
#include "platform/testing/wait_until.h"

namespace sayl {
namespace {

using platform::desktop::testing::MutterTestEnvironment;

const auto* const kEnvironment = platform::desktop::testing::useMutterTestEnvironment();

TEST(IndicatorOverlayWindowGnomeTest, ShowingItLeavesTheFocusWithTheWindowTypedInto) {
  if (MutterTestEnvironment::session() == nullptr) {
    if (!platform::desktop::testing::MutterSession::available())
      GTEST_SKIP() << MutterTestEnvironment::failure();
    FAIL() << MutterTestEnvironment::failure();
  }
  platform::desktop::testing::XTermTerminal terminal;
  IndicatorOverlayWindow indicator(std::make_unique<IndicatorModel>());
  ASSERT_NE(indicator.window(), nullptr);
  indicator.model().setStatus(DictationIndicatorStatus::recording);
  indicator.setFollowsMouse(true);
  ASSERT_TRUE(platform::testing::waitUntil([&] { return indicator.window()->isExposed(); },
                                           "the indicator to be exposed"));

  // Typed the way live typing types into an X11 window here.
  auto keyboard = platform::input::x11::X11SyntheticKeyboard::open(
      std::make_shared<platform::input::SyntheticEventLedger>());
  ASSERT_NE(keyboard, nullptr);
  ASSERT_TRUE(keyboard->typeText("typed while it shows"));
  EXPECT_TRUE(terminal.waitForText("typed while it shows"));
}

}  // namespace
}  // namespace sayl
