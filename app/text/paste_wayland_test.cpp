// The paste in a Wayland session on a real compositor (sway with XWayland), through the desktop
// and input layers the application makes there, into X11 terminals: GNOME's, which asks the
// clipboard's new owner for its targets before it takes its paste key, and xterm, which pastes
// the primary selection with Shift+Insert.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/settings/testing/temporary_settings.h"
#include "app/text/paste_service.h"
#include "platform/async/detached_task.h"
#include "platform/clock/clock.h"
#include "platform/desktop/desktop_services.h"
#include "platform/desktop/testing/child_process.h"
#include "platform/desktop/testing/foot_terminal.h"
#include "platform/desktop/testing/gnome_terminal.h"
#include "platform/desktop/testing/sway_session.h"
#include "platform/desktop/testing/wayland_clipboard_owner.h"
#include "platform/desktop/testing/wayland_test_environment.h"
#include "platform/desktop/testing/xterm_terminal.h"
#include "platform/input/input_backend.h"
#include "platform/input/testing/off_layout_text.h"
#include "platform/log/capture_sink.h"
#include "platform/testing/wait_until.h"

namespace sayl {
namespace {

using platform::desktop::testing::ChildProcess;
using platform::desktop::testing::FootTerminal;
using platform::desktop::testing::GnomeTerminal;
using platform::desktop::testing::WaylandTestEnvironment;
using platform::desktop::testing::XTermTerminal;
using platform::testing::waitUntil;

// A session bus, for GNOME's terminal and the accessibility part of the desktop services.
const auto* const kPasteEnvironment = platform::desktop::testing::useWaylandTestEnvironment(true);

class PasteWaylandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (WaylandTestEnvironment::session() == nullptr) {
      GTEST_SKIP() << "no Wayland session (sway is not installed)";
    }
    paste_ = std::make_unique<PasteService>(
        settings_.manager(), PasteService::Platform{
                                 .pasteboard = *desktop_.pasteboard,
                                 .workspace = *desktop_.workspace,
                                 .accessibility = *desktop_.accessibility,
                                 .keyboard = *input_.keyboard,
                                 .layout = *input_.layout,
                                 .clock = platform::clock::continuousClock(),
                                 .workspaceKnowsFocus = desktop_.workspaceKnowsFocus,
                                 .primarySelection = desktop_.primarySelection.get(),
                                 .keysReachX11WindowsOnly = input_.roads.typesInX11WindowsOnly(),
                             });
  }

  std::optional<PasteOutcome> pasteInto(const std::string& text,
                                        std::optional<std::int32_t> target) {
    const auto task = platform::async::DetachedTask<PasteOutcome>::start(
        [this, text, target] { return paste_->pasteTranscript(text, target); });
    EXPECT_TRUE(waitUntil([&] { return task.isFinished(); }, "the paste to end"));
    std::optional<PasteOutcome> result;
    platform::async::DetachedTask<void>::start(
        [&]() -> QCoro::Task<void> { result = co_await task.value(); });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, "the paste's outcome"));
    return result;
  }

  platform::log::ScopedCaptureSink log_;
  testing::TemporarySettings settings_;
  platform::input::InputBackend input_ = platform::input::makeInputBackend();
  platform::desktop::DesktopServices desktop_ = platform::desktop::makeDesktopServices();
  std::unique_ptr<PasteService> paste_;
};

TEST_F(PasteWaylandTest, TheTranscriptReachesAGnomeTerminalOnXWayland) {
  if (!GnomeTerminal::available()) GTEST_SKIP() << "gnome-terminal is not installed";
  platform::desktop::testing::SwaySession& session = *WaylandTestEnvironment::session();
  GnomeTerminal terminal;
  ASSERT_TRUE(waitUntil([&] { return session.focusedWindow() == GnomeTerminal::kWindowClass; },
                        "GNOME's terminal to have the focus"));
  ASSERT_EQ(pasteInto("Into the terminal.", terminal.pid()), PasteOutcome::pasted);
  EXPECT_TRUE(terminal.waitForText("Into the terminal."));
}

// A Wayland application owns the primary selection, which XWayland then will not let an X11
// client take: Shift+Insert would paste the user's own selection, so the transcript is typed.
TEST_F(PasteWaylandTest, AnXTermGetsTheTranscriptAndNotAWaylandApplicationsSelection) {
  ChildProcess selection({"wl-copy", "--primary", "--foreground", "the user's own selection"}, 3);
  XTermTerminal terminal;
  ASSERT_EQ(pasteInto("Not the selection.", terminal.pid()), PasteOutcome::pasted);
  EXPECT_TRUE(terminal.waitForText("Not the selection."));
}

// Typing goes as far as the keys reach, and the paste brings the rest: an X11 window, which may
// read a key by a keymap sent after it, gets the letters typed and the characters off the layout
// pasted; a Wayland window gets all of it typed. Either way it receives the text byte for byte,
// once.
TEST_F(PasteWaylandTest, WhatTypingCannotGiveKeysForArrivesByThePasteOnce) {
  platform::desktop::testing::SwaySession& session = *WaylandTestEnvironment::session();
  // Two chunks of letters, then more characters off the layout than it leaves keys empty for.
  const std::string text = std::string(40, 'a') + platform::input::testing::offLayoutText(0, 300);
  {
    XTermTerminal terminal;
    ASSERT_TRUE(waitUntil([&] { return session.focusedWindow() == "XTerm"; }, "xterm's focus"));
    const std::size_t typed = paste_->typeText(text);
    EXPECT_EQ(typed, 40u);
    ASSERT_EQ(pasteInto(text.substr(typed), terminal.pid()), PasteOutcome::pasted);
    EXPECT_TRUE(terminal.waitForText(text));
  }
  FootTerminal terminal(session);
  EXPECT_EQ(paste_->typeText(text), text.size());
  EXPECT_TRUE(terminal.waitForText(text));
}

// The user copied in an X11 application, whose clipboard a compositor bridges to Wayland with the
// X11 meta-types among its data types, never answered: the paste passes them by, and the user's
// text comes back after it.
TEST_F(PasteWaylandTest, TheUsersClipboardComesBackPastTheMetaTypesOfAnX11Owner) {
  platform::desktop::testing::SwaySession& session = *WaylandTestEnvironment::session();
  const platform::desktop::testing::WaylandClipboardOwner owner(
      "the user's own", {"TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS"},
      {"text/plain;charset=utf-8", "UTF8_STRING", "TEXT", "STRING"});
  XTermTerminal terminal;
  ASSERT_EQ(pasteInto("Past the meta-types.", terminal.pid()), PasteOutcome::pasted);
  EXPECT_TRUE(terminal.waitForText("Past the meta-types."));
  EXPECT_TRUE(waitUntil([&] { return session.clipboardText() == "the user's own"; },
                        "the user's clipboard to come back"));
}

}  // namespace
}  // namespace sayl
