// The desktop layer in a Wayland session on a real compositor (sway with XWayland): the
// application's windows run through XWayland, whose active window names an X11 window with the
// focus and none while a Wayland window has it, the clipboard is the compositor's, read and
// written whichever window has the focus, and the compositor's list of windows names the focused
// one's application.
#include "platform/testing/wait_until.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>
#include <sys/socket.h>
#include <wayland-client.h>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/desktop_services.h"
#include "platform/desktop/testing/child_process.h"
#include "platform/desktop/testing/foot_terminal.h"
#include "platform/desktop/testing/sway_session.h"
#include "platform/desktop/testing/test_window.h"
#include "platform/desktop/testing/wayland_clipboard_owner.h"
#include "platform/desktop/testing/wayland_test_environment.h"
#include "platform/desktop/testing/xterm_terminal.h"
#include "platform/desktop/testing/xvfb_server.h"
#include "platform/input/input_backend.h"
#include "platform/log/capture_sink.h"
#include "platform/log/log_record.h"
#include "platform/testing/event_limit.h"
#include "platform/testing/temporary_folder.h"
#include "platform/wayland/wayland_connection.h"

namespace platform::desktop {
namespace {

using platform::testing::waitUntil;
using testing::ChildProcess;
using testing::FootTerminal;
using testing::TestWindow;
using testing::WaylandTestEnvironment;
using testing::XTermTerminal;

// A session bus, for the accessibility part of the desktop services.
const auto* const kEnvironment = testing::useWaylandTestEnvironment(true);

class WaylandDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (WaylandTestEnvironment::session() == nullptr) {
      GTEST_SKIP()
          << "no Wayland session (sway is not installed, or it did not come up: see above)";
    }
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

// How long a read of another application's clipboard may hold the thread here: its bound, and room
// for the rest of the turn. A read that waits on every type it is offered its patience holds it
// eight tenths of a second with the owner below, and one through the compositor for our own
// selection as long as the compositor is stopped.
const auto kHeldAtMost = platform::testing::heldAtMost(kPasteboardReadLimit);

// A compositor that bridges an X11 owner's clipboard offers its meta-types as data types, and
// answers none of them: they are never asked for, the content is read, and written back it is the
// user's again.
TEST_F(WaylandDesktopTest, TheMetaTypesAnX11OwnerOffersAreNeverAskedFor) {
  testing::SwaySession& session = *WaylandTestEnvironment::session();
  DesktopServices services = makeDesktopServices();
  Pasteboard& pasteboard = *services.pasteboard;
  const testing::WaylandClipboardOwner owner("the user's own",
                                             {"TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS"},
                                             {"text/plain;charset=utf-8", "UTF8_STRING"});
  const auto start = std::chrono::steady_clock::now();
  const PasteboardContents found = pasteboard.contents();
  EXPECT_LT(std::chrono::steady_clock::now() - start, kHeldAtMost);
  EXPECT_TRUE(found.unanswered.empty());
  EXPECT_EQ(found.text, "the user's own");

  pasteboard.setString("the transcript");
  ASSERT_EQ(session.clipboardText(), "the transcript");
  pasteboard.writeItems(found.items);
  EXPECT_EQ(session.clipboardText(), "the user's own");
}

// A type its owner does not give costs the read that type's patience: the read goes on with the
// next, and names those it missed. The text comes first, however many such types the owner offers
// before it: more than the bound has room for here.
TEST_F(WaylandDesktopTest, TheTextIsReadFirstAndATypeThatIsNotAnsweredIsPassedBy) {
  DesktopServices services = makeDesktopServices();
  const std::vector<std::string> silent{"text/html", "image/png",  "image/bmp",  "text/rtf",
                                        "image/gif", "image/jpeg", "text/x-csv", "image/tiff"};
  const testing::WaylandClipboardOwner owner("the user's own", silent,
                                             {"text/plain;charset=utf-8"});
  const auto start = std::chrono::steady_clock::now();
  const PasteboardContents found = services.pasteboard->contents();
  EXPECT_LT(std::chrono::steady_clock::now() - start, kHeldAtMost);
  EXPECT_EQ(found.unanswered, silent);
  EXPECT_EQ(found.text, "the user's own");
  ASSERT_EQ(found.items.size(), 1u);
  EXPECT_EQ(found.items[0].entries.size(), 1u);
}

// The process on the other end of the application's connection to the compositor: the
// compositor of this session, and no other.
pid_t compositorProcess() {
  const std::shared_ptr<wayland::WaylandConnection> connection =
      wayland::WaylandConnection::session();
  ucred peer{};
  socklen_t size = sizeof peer;
  if (!connection || getsockopt(wl_display_get_fd(connection->display()), SOL_SOCKET, SO_PEERCRED,
                                &peer, &size) != 0) {
    return -1;
  }
  return peer.pid;
}

// Stops a process, and lets it go on at its end, or after `limit` from a thread of its own when
// the test is held up meanwhile.
class StoppedProcess {
 public:
  StoppedProcess(pid_t pid, std::chrono::seconds limit) : pid_(pid) {
    kill(pid_, SIGSTOP);
    release_ = std::thread([this, limit] {
      std::unique_lock lock(mutex_);
      ended_.wait_for(lock, limit, [this] { return ending_; });
      kill(pid_, SIGCONT);
    });
  }
  ~StoppedProcess() {
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
    }
    ended_.notify_one();
    release_.join();
  }

 private:
  pid_t pid_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool ending_ = false;
  std::thread release_;
};

// How many descriptors this process holds open.
std::size_t openDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// Points DISPLAY at another server for the length of a test, as XWayland's comes and goes.
class DisplayFor {
 public:
  explicit DisplayFor(const std::string& display) : before_(std::getenv("DISPLAY")) {
    point(display);
  }
  ~DisplayFor() { point(before_); }
  DisplayFor(const DisplayFor&) = delete;
  DisplayFor& operator=(const DisplayFor&) = delete;

  void point(const std::string& display) { setenv("DISPLAY", display.c_str(), 1); }

 private:
  std::string before_;
};

// XWayland ends (it crashed, or the compositor restarted it) and another comes up: the workspace
// and the selections' mirrors reach the new server, never answer from the lost one, and the
// connections to it leave no descriptor behind.
TEST_F(WaylandDesktopTest, AnXServerLostAndStartedAgainIsReachedWithNoDescriptorLeft) {
  auto first = std::make_unique<testing::XvfbServer>();
  DisplayFor display(first->display());
  DesktopServices services = makeDesktopServices();
  {
    const TestWindow window;
    window.focus();
    ASSERT_TRUE(waitUntil([&] { return services.workspace->hasFocusedX11Window(); },
                          "the first server's window"));
  }
  services.pasteboard->setString("on the first server");
  const std::size_t descriptors = openDescriptors();

  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    first.reset();
    EXPECT_FALSE(services.workspace->hasFocusedX11Window());
    first = std::make_unique<testing::XvfbServer>();
    display.point(first->display());
    {
      const TestWindow window;
      window.focus();
      EXPECT_TRUE(waitUntil([&] { return services.workspace->hasFocusedX11Window(); },
                            "the new server's window"));
    }
    services.pasteboard->setString("on the new server");
    ASSERT_TRUE(services.primarySelection);
    services.primarySelection->setString("on the new server");
    EXPECT_EQ(openDescriptors(), descriptors);
  }
}

// The compositor stops answering, as sway 1.7 does when it and XWayland block on each other: reads
// of the clipboard it made ours, as the give-back after a paste reads it, wait for it no longer
// than one read's bound in all.
TEST_F(WaylandDesktopTest, ABlockedCompositorHoldsAReadOnlyForItsBound) {
  DesktopServices services = makeDesktopServices();
  Pasteboard& pasteboard = *services.pasteboard;
  pasteboard.setString("the transcript");
  ASSERT_EQ(pasteboard.string(), "the transcript");
  const pid_t compositor = compositorProcess();
  ASSERT_GT(compositor, 0);
  {
    const StoppedProcess stopped(compositor, std::chrono::seconds(20));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(pasteboard.string(), "the transcript");
    EXPECT_EQ(pasteboard.contents().text, "the transcript");
    EXPECT_LT(std::chrono::steady_clock::now() - start, kHeldAtMost);
  }
  EXPECT_EQ(WaylandTestEnvironment::session()->clipboardText(), "the transcript");
}

// The primary selection, which X11 terminals paste with Shift+Insert, is taken through the
// compositor whoever held it: an X11 client cannot take it from a Wayland one. What we set reads
// back as ours exactly while the compositor holds it for us.
TEST_F(WaylandDesktopTest, ThePrimarySelectionIsTheCompositorsAndAnX11TerminalPastesIt) {
  testing::SwaySession& session = *WaylandTestEnvironment::session();
  DesktopServices services = makeDesktopServices();
  ASSERT_TRUE(services.primarySelection);
  Pasteboard& primary = *services.primarySelection;
  ChildProcess copy({"wl-copy", "--primary", "--foreground", "the user's own"}, 3);
  ASSERT_TRUE(waitUntil([&] { return primary.string() == "the user's own"; },
                        "the Wayland application's primary selection"));
  const std::vector<PasteboardItem> saved = primary.items();

  primary.setString("the transcript");
  EXPECT_EQ(primary.string(), "the transcript");
  EXPECT_EQ(session.primarySelectionText(), "the transcript");
  EXPECT_FALSE(log_.loggedStartingWith("Cannot set"));

  // The roads of a machine without device access, whatever this one has, made before the
  // terminal, as the application makes them at its start. The virtual keyboard is this session's
  // only one: the compositor drops its keys for XWayland until XWayland has bound the seat's new
  // keyboard, which a busy XWayland has not yet done when a keyboard made a moment before posts
  // them. XWayland reads what the compositor sent before it serves the X11 clients that came
  // later, so once the terminal's window is up, the keyboard is bound.
  const std::filesystem::path none = std::filesystem::temp_directory_path() / "sayl-no-devices";
  input::InputBackend input =
      input::makeInputBackend({.inputFolder = none.string(), .uinput = (none / "uinput").string()});
  XTermTerminal terminal;
  ASSERT_TRUE(waitUntil([&] { return session.focusedWindow() == "XTerm"; }, "xterm's focus"));
  const std::vector<input::KeyStroke> shiftInsert{
      {KEY_LEFTSHIFT, true}, {KEY_INSERT, true}, {KEY_INSERT, false}, {KEY_LEFTSHIFT, false}};
  ASSERT_TRUE(input.keyboard->postKeys(shiftInsert));
  EXPECT_TRUE(terminal.waitForText("the transcript"));

  primary.writeItems(saved);
  EXPECT_EQ(session.primarySelectionText(), "the user's own");
}

// The clipboard, the list of windows and the virtual keyboard share one connection to the
// compositor. While the application types, its event loop does not run: the keys' own waits read
// whatever the compositor sent meanwhile, for every part, so none of them falls behind until the
// compositor drops the connection. Here another application changes the clipboard thousands of
// times (each change events for both selections we watch, a megabyte in all) while a long stream
// of keys goes into a Wayland terminal, a few keys for each change, however fast the changes
// come. Not an X11 one: under such a flood sway 1.7 and XWayland can block on each other's full
// sockets, and the compositor stops answering everyone.
TEST_F(WaylandDesktopTest, ALongStreamOfKeysKeepsTheWholeConnectionRead) {
  constexpr int kCopies = 3000;
  constexpr int kKeysPerCopy = 4;
  testing::SwaySession& session = *WaylandTestEnvironment::session();
  DesktopServices services = makeDesktopServices();
  platform::testing::TemporaryFolder folder{"sayl-test-long-session"};
  input::InputBackend input =
      input::makeInputBackend({.inputFolder = (folder / "devices").string(),
                               .uinput = (folder / "devices" / "uinput").string()});
  FootTerminal terminal(session);
  ChildProcess copies({"sh", "-c",
                       "i=0; while [ $i -lt " + std::to_string(kCopies) +
                           " ]; do wl-copy \"copy $i\" && echo $i >&3 || exit 1; i=$((i+1)); done"},
                      3);
  // Typing without the event loop, as the copies come, within the events' limit.
  const auto deadline = std::chrono::steady_clock::now() + platform::testing::eventLimit();
  std::size_t typed = 0;
  for (int copy = 0; copy < kCopies; ++copy) {
    ASSERT_EQ(copies.readLine(), std::to_string(copy)) << "the copies stopped: " << copies.output();
    ASSERT_LT(std::chrono::steady_clock::now(), deadline)
        << "the time was up after " << copy << " copies and " << typed << " keys";
    for (int key = 0; key < kKeysPerCopy; ++key) {
      ASSERT_TRUE(input.keyboard->typeText("x")) << "after " << typed << " keys";
      ++typed;
    }
  }
  ASSERT_TRUE(input.keyboard->typeText(" end"));
  const std::string expected = std::string(typed, 'x') + " end";
  EXPECT_TRUE(waitUntil([&] { return terminal.text() == expected; }, "every key in the terminal"))
      << typed << " keys typed, " << terminal.text().size() << " characters received";
  EXPECT_EQ(services.pasteboard->string(), "copy " + std::to_string(kCopies - 1));
  EXPECT_EQ(services.workspace->focusedApplicationIdentifiers(),
            (std::vector<std::string>{FootTerminal::kAppId}));
}

// A claim another client ends reads back as theirs, not ours.
TEST_F(WaylandDesktopTest, APrimarySelectionTakenFromUsReadsBackAsTheNewOwners) {
  DesktopServices services = makeDesktopServices();
  ASSERT_TRUE(services.primarySelection);
  Pasteboard& primary = *services.primarySelection;
  primary.setString("the transcript");
  ASSERT_EQ(primary.string(), "the transcript");
  ChildProcess copy({"wl-copy", "--primary", "--foreground", "another's"}, 3);
  EXPECT_TRUE(
      waitUntil([&] { return primary.string() == "another's"; }, "the new owner's selection"));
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
  const std::optional<RunningApplication> front = workspace.frontmostApplication();
  EXPECT_TRUE(front && front->pid < 0) << "the Wayland window's, by its stand-in";
  EXPECT_TRUE(log_.loggedStartingWith("Wayland session: the focused window"));
}

// sway lists its windows: the workspace names the focused window's application, a Wayland
// window's application id or an XWayland window's X11 class, and only listens, so the focus stays
// where the user put it. The compositor names no process: each application stands for itself by
// a number no process has, so a change of application in front is seen.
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
  const std::optional<RunningApplication> foot = workspace.frontmostApplication();
  ASSERT_TRUE(foot);
  EXPECT_EQ(foot->identifier, "foot");
  EXPECT_LT(foot->pid, 0) << "no process's id";
  EXPECT_EQ(workspace.runningApplication(foot->pid), foot);

  ASSERT_TRUE(session.command("[title=" + std::string(TestWindow::kTitle) + "] focus"));
  // By its class first, as on an X11 desktop.
  EXPECT_TRUE(waitUntil(
      [&] {
        const std::vector<std::string> names = workspace.focusedApplicationIdentifiers();
        return !names.empty() && names.front() == windowClass;
      },
      "the X11 window to be named"));
  EXPECT_EQ(session.focusedWindow(), windowClass);
  const std::optional<RunningApplication> front = workspace.frontmostApplication();
  ASSERT_TRUE(front);
  EXPECT_EQ(front->identifier, windowClass);
  EXPECT_NE(front->pid, foot->pid);

  ASSERT_TRUE(terminal.focus());
  EXPECT_TRUE(waitUntil([&] { return workspace.frontmostApplication() == foot; },
                        "the terminal to be named as before"));
}

}  // namespace
}  // namespace platform::desktop
