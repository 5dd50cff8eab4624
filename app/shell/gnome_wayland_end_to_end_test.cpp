// Dictations in GNOME's Wayland session, end to end on the application's own service graph:
// mutter, headless with XWayland, started by the test, which offers neither a virtual keyboard
// nor data control, so on this machine (no /dev/input, no /dev/uinput) the hot key is heard and
// the keys are sent through XWayland alone. A private sound server into which espeak-ng speaks,
// the real Silero model and the tiny Parakeet set from a loopback hub. An X11 terminal gets its
// transcript by Shift+Insert; a dictation that ends with a Wayland-native window in front leaves
// its transcript on the clipboard and tells the user so.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/dictation/dictation_coordinator.h"
#include "app/dictation/dictation_failure.h"
#include "app/shell/app_dependencies.h"
#include "app/shell/testing/dictation_stage.h"
#include "app/text/paste_service.h"
#include "platform/desktop/pasteboard.h"
#include "platform/desktop/testing/child_process.h"
#include "platform/desktop/testing/mutter_session.h"
#include "platform/desktop/testing/mutter_test_environment.h"
#include "platform/desktop/testing/raw_terminal_capture.h"
#include "platform/desktop/testing/xterm_terminal.h"
#include "platform/input/x11/x11_window_property.h"
#include "platform/testing/temporary_folder.h"
#include "platform/testing/wait_until.h"
#include "platform/text/number_text.h"

// After the Qt headers, which its macros (Bool, Status) break.
#include <X11/Xlib.h>

namespace sayl {
namespace {

using platform::desktop::testing::MutterTestEnvironment;
using platform::desktop::testing::XTermTerminal;
using platform::testing::waitUntil;

const auto* const kEnvironment = platform::desktop::testing::useMutterTestEnvironment(true);

// XWayland's active window: the X11 window with the focus, or none while a Wayland one has it.
unsigned long activeX11Window() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 0;
  const std::vector<unsigned long> active = platform::input::x11::longProperty(
      display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", AnyPropertyType);
  XCloseDisplay(display);
  return active.size() == 1 ? active.front() : 0;
}

// A Wayland-native window: the foot terminal with foot's defaults, which mutter gives the focus
// when it maps.
class WaylandTerminal {
 public:
  WaylandTerminal() {
    const std::string config = (folder_.path() / "foot.ini").string();
    std::ofstream{config};
    std::vector<std::string> arguments{"foot", "--config", config};
    for (std::string& argument : capture_.shellCommand()) arguments.push_back(std::move(argument));
    process_ = std::make_unique<platform::desktop::testing::ChildProcess>(std::move(arguments), 3);
    if (process_->readLine() != "ready") throw std::runtime_error("foot did not come up");
  }

 private:
  platform::desktop::testing::RawTerminalCapture capture_;
  platform::testing::TemporaryFolder folder_{"sayl-test-foot"};
  std::unique_ptr<platform::desktop::testing::ChildProcess> process_;
};

// The default hot key is heard through XWayland while an X11 window has the focus.
class GnomeWaylandEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (MutterTestEnvironment::session() == nullptr) {
      if (!platform::desktop::testing::MutterSession::available())
        GTEST_SKIP() << MutterTestEnvironment::failure();
      FAIL() << MutterTestEnvironment::failure();
    }
    if (const auto missing = testing::DictationStage::unavailable()) GTEST_SKIP() << *missing;
    ASSERT_TRUE(stage_.prepare());
    ASSERT_TRUE(stage_.writeSpeech());
    stage_.offerDictationModel();
    ASSERT_TRUE(stage_.start(stage_.makePlatform(), testing::DictationStage::dictationModel));
  }

  testing::DictationStage stage_;
};

TEST_F(GnomeWaylandEndToEndTest, AnXTermGetsTheTranscriptByShiftInsert) {
  EXPECT_TRUE(stage_.app().platform().input.roads.typesInX11WindowsOnly());
  XTermTerminal terminal;
  ASSERT_TRUE(stage_.dictate(stage_.speech()));

  const std::optional<std::string> transcript = stage_.waitForTranscript();
  ASSERT_TRUE(transcript.has_value());
  ASSERT_FALSE(transcript->empty());
  EXPECT_TRUE(terminal.waitForText(*transcript));
}

// The hold began in an X11 terminal, which then went away, leaving a Wayland window in front:
// its release can no longer be heard, so the dictation ends there, and neither the terminal nor
// the Wayland window can take the keys. The transcript waits on the clipboard and the user is
// told so, with the keys that paste it in a Wayland window whatever it is: its program, which may
// be a terminal, cannot be seen.
TEST_F(GnomeWaylandEndToEndTest, ADictationEndingInAWaylandWindowIsLeftOnTheClipboardAndSaysSo) {
  WaylandTerminal wayland;
  std::optional<XTermTerminal> terminal;
  terminal.emplace();
  // Asked of the window manager, as a click would: mutter may hold back the focus from a new
  // window beside a Wayland window that has it.
  ASSERT_EQ(
      std::system(
          ("xdotool windowactivate " + platform::text::integerText(terminal->windowId())).c_str()),
      0);
  ASSERT_TRUE(waitUntil([] { return activeX11Window() != 0; }, "the X11 window's focus"));
  ASSERT_TRUE(stage_.holdHotKey());
  ASSERT_TRUE(stage_.play(stage_.speech()));
  terminal.reset();
  ASSERT_TRUE(waitUntil([] { return activeX11Window() == 0; }, "the Wayland window's focus"));

  ASSERT_TRUE(waitUntil([&] { return stage_.dictationFinished(); }, "the dictation to end"));
  const DictationCoordinator& coordinator = stage_.app().dictationCoordinator();
  ASSERT_TRUE(coordinator.lastTranscript().has_value());
  const std::string transcript = *coordinator.lastTranscript();
  EXPECT_EQ(coordinator.indicatorStatus(), DictationIndicatorStatus::failed);
  EXPECT_EQ(coordinator.indicatorFailure(), DictationFailure::onClipboardForCtrlVOrTerminal);
  EXPECT_TRUE(stage_.log().loggedStartingWith(
      "A Wayland window has the focus, and keys reach only X11 windows here; the transcript "
      "stays on the clipboard for the user to paste"));
  // Not given back when a pasted transcript would be: it is the user's to paste. Nothing marks a
  // restore that never comes, so the test lets that moment pass.
  platform::testing::letEventsRunFor(PasteService::clipboardRestoreLimit +
                                     std::chrono::milliseconds(500));
  EXPECT_EQ(stage_.app().platform().desktop.pasteboard->string(), transcript);
}

}  // namespace
}  // namespace sayl
