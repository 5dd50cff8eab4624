#include "platform/desktop/x11/x11_workspace.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/desktop/testing/alacritty_terminal.h"
#include "platform/desktop/testing/program_folder.h"
#include "platform/desktop/testing/test_window.h"
#include "platform/desktop/testing/x11_test_environment.h"
#include "platform/desktop/testing/xterm_terminal.h"
#include "platform/testing/wait_until.h"

// Xlib's macros (None, Bool, Status) clash with names in the headers above, so it comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform::desktop {
namespace {

using platform::testing::waitUntil;
using testing::TestWindow;

const auto* const kWorkspaceDisplay = testing::useX11TestEnvironment();

std::optional<std::int32_t> frontmostPid(Workspace& workspace) {
  const auto application = workspace.frontmostApplication();
  return application ? std::optional(application->pid) : std::nullopt;
}

TEST(X11WorkspaceTest, NothingIsInFrontWithoutAFocusedWindow) {
  const auto workspace = X11Workspace::open();
  ASSERT_NE(workspace, nullptr);
  EXPECT_EQ(workspace->frontmostApplication(), std::nullopt);
  EXPECT_FALSE(workspace->hasFocusedWindow());
}

// Some toolkits never set _NET_WM_PID: no application can be named, yet a window has the focus.
TEST(X11WorkspaceTest, AFocusedWindowWithoutItsProcessIdHasTheFocusButNamesNoApplication) {
  const auto workspace = X11Workspace::open();
  TestWindow window;
  ASSERT_TRUE(workspace->hasFocusedWindow());
  window.forgetProcessId();
  EXPECT_EQ(workspace->frontmostApplication(), std::nullopt);
  EXPECT_TRUE(workspace->hasFocusedWindow());
}

// Its window class still names the application.
TEST(X11WorkspaceTest, AFocusedWindowWithoutItsProcessIdIsNamedByItsClass) {
  const auto workspace = X11Workspace::open();
  TestWindow window;
  const std::vector<std::string> named = workspace->focusedApplicationIdentifiers();
  window.forgetProcessId();
  EXPECT_FALSE(named.empty());
  EXPECT_EQ(workspace->focusedApplicationIdentifiers(), named);
}

// xterm's widget has the focus, inside the window that holds the class: class first, then
// instance, then the program the window's process runs, where it differs from both.
TEST(X11WorkspaceTest, TheFocusedApplicationGoesByItsWindowsClassAndInstance) {
  const auto workspace = X11Workspace::open();
  testing::XTermTerminal terminal;
  EXPECT_EQ(workspace->focusedApplicationIdentifiers(),
            (std::vector<std::string>{"XTerm", "xterm"}));
  EXPECT_EQ(workspace->frontmostApplication()->identifier, "XTerm");
}

struct OwnClassCase {
  const char* name;
  bool (*available)();
  std::function<std::unique_ptr<testing::X11TerminalWindow>()> start;
  std::vector<std::string> identifiers;

  friend void PrintTo(const OwnClassCase& c, std::ostream* out) { *out << c.name; }
};

class X11WorkspaceOwnClassTest : public ::testing::TestWithParam<OwnClassCase> {};

// A drop-down or scratchpad terminal goes by a class of its user's choosing: the program its
// window's process runs still names it.
TEST_P(X11WorkspaceOwnClassTest, ATerminalWithAClassOfItsOwnIsNamedByItsProgramToo) {
  if (!GetParam().available()) GTEST_SKIP() << GetParam().name << " is not installed";
  const auto workspace = X11Workspace::open();
  const auto terminal = GetParam().start();
  EXPECT_EQ(workspace->focusedApplicationIdentifiers(), GetParam().identifiers);
  EXPECT_EQ(workspace->focusedWindowPseudoTerminal(), PseudoTerminalMaster::held);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, X11WorkspaceOwnClassTest,
    ::testing::Values(OwnClassCase{"XTerm",
                                   [] { return true; },
                                   [] {
                                     return std::make_unique<testing::XTermTerminal>(
                                         std::vector<std::string>{"-name", "scratch", "-class",
                                                                  "Scratchpad"});
                                   },
                                   {"Scratchpad", "scratch", "xterm"}},
                      OwnClassCase{"Alacritty",
                                   &testing::AlacrittyTerminal::available,
                                   [] {
                                     return std::make_unique<testing::AlacrittyTerminal>(
                                         std::vector<std::string>{"--class", "dropdown,Dropdown"});
                                   },
                                   // Alacritty 0.11 writes the first name as the class.
                                   {"dropdown", "Dropdown", "alacritty"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct RenamedCase {
  const char* name;
  // Makes the program xterm runs as, in `folder`.
  std::function<std::filesystem::path(testing::ProgramFolder& folder)> program;
  std::vector<std::string> identifiers;

  friend void PrintTo(const RenamedCase& c, std::ostream* out) { *out << c.name; }
};

class X11WorkspaceRenamedTerminalTest : public ::testing::TestWithParam<RenamedCase> {};

// A terminal of a class and instance of its user's own, its program renamed: what its process runs
// and was started as still name it where they can, and what it holds tells it for a terminal
// where they cannot.
TEST_P(X11WorkspaceRenamedTerminalTest, IsNamedByItsProgramFileAndStartNameAndSeenForATerminal) {
  const auto workspace = X11Workspace::open();
  testing::ProgramFolder folder;
  const testing::XTermTerminal terminal({"-class", "Foo", "-name", "foo"},
                                        GetParam().program(folder).string());
  EXPECT_EQ(workspace->focusedApplicationIdentifiers(), GetParam().identifiers);
  EXPECT_EQ(workspace->focusedWindowPseudoTerminal(), PseudoTerminalMaster::held);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, X11WorkspaceRenamedTerminalTest,
    ::testing::Values(
        // Started through a link of another name: its program file names it.
        RenamedCase{"ThroughALink",
                    [](testing::ProgramFolder& folder) {
                      return folder.link(testing::ProgramFolder::locate("xterm"), "myterm");
                    },
                    {"Foo", "foo", "xterm", "myterm"}},
        // A renamed copy started through a link of the old name: its start name names it.
        RenamedCase{"ARenamedCopyThroughALinkOfItsName",
                    [](testing::ProgramFolder& folder) {
                      return folder.link(folder.copy("xterm", "myterm"), "xterm");
                    },
                    {"Foo", "foo", "myterm", "xterm"}},
        RenamedCase{"ARenamedCopy",
                    [](testing::ProgramFolder& folder) { return folder.copy("xterm", "myterm"); },
                    {"Foo", "foo", "myterm"}},
        // As Nix installs it: the renamed program file, started by a wrapper under the old name.
        RenamedCase{"WrappedUnderItsName",
                    [](testing::ProgramFolder& folder) {
                      return folder.wrapper(folder.copy("xterm", ".xterm-wrapped"), "xterm",
                                            "xterm");
                    },
                    {"Foo", "foo", ".xterm-wrapped"}}),
    [](const auto& info) { return std::string(info.param.name); });

// An application over ssh -X names its own machine's process, which is none of this one's, though
// a process of this one may have its number.
TEST(X11WorkspaceTest, AWindowOfAnotherMachineIsNotTakenForALocalProcess) {
  const auto workspace = X11Workspace::open();
  TestWindow window;
  ASSERT_EQ(frontmostPid(*workspace), window.pid());
  const std::vector<std::string> named = workspace->focusedApplicationIdentifiers();

  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const std::string elsewhere = "elsewhere.invalid";
  XChangeProperty(display, static_cast<Window>(window.windowId()), XA_WM_CLIENT_MACHINE, XA_STRING,
                  8, PropModeReplace, reinterpret_cast<const unsigned char*>(elsewhere.data()),
                  static_cast<int>(elsewhere.size()));
  XSync(display, False);
  XCloseDisplay(display);

  EXPECT_EQ(workspace->frontmostApplication(), std::nullopt);
  EXPECT_TRUE(workspace->hasFocusedWindow());
  EXPECT_EQ(workspace->focusedWindowPseudoTerminal(), PseudoTerminalMaster::unseen);
  // Its class still names it; no program of this machine's does.
  ASSERT_FALSE(named.empty());
  EXPECT_EQ(workspace->focusedApplicationIdentifiers().front(), named.front());
  EXPECT_FALSE(workspace->activate(window.pid()));
}

TEST(X11WorkspaceTest, TheFocusedWindowsProcessIsInFront) {
  const auto workspace = X11Workspace::open();
  TestWindow window;
  const auto front = workspace->frontmostApplication();
  ASSERT_TRUE(front);
  EXPECT_EQ(front->pid, window.pid());
  EXPECT_EQ(front->name, TestWindow::kTitle);
  EXPECT_FALSE(front->identifier.empty());
}

TEST(X11WorkspaceTest, ActivationBringsAnotherApplicationBack) {
  const auto workspace = X11Workspace::open();
  TestWindow first;
  TestWindow second;
  ASSERT_TRUE(waitUntil([&] { return frontmostPid(*workspace) == second.pid(); },
                        "the second window to come to the front"));
  ASSERT_TRUE(workspace->activate(first.pid()));
  EXPECT_TRUE(waitUntil([&] { return frontmostPid(*workspace) == first.pid(); },
                        "the first window to come back to the front"));
}

TEST(X11WorkspaceTest, ActivationOfAProcessWithoutWindowIsRefused) {
  const auto workspace = X11Workspace::open();
  TestWindow window;
  EXPECT_FALSE(workspace->activate(getpid()));
  EXPECT_FALSE(workspace->activate(999999));
}

TEST(X11WorkspaceTest, RunningApplicationsByProcess) {
  const auto workspace = X11Workspace::open();
  TestWindow window;
  const auto withWindow = workspace->runningApplication(window.pid());
  ASSERT_TRUE(withWindow);
  EXPECT_EQ(withWindow->name, TestWindow::kTitle);

  const auto self = workspace->runningApplication(getpid());
  ASSERT_TRUE(self) << "a process without windows still runs";
  EXPECT_FALSE(self->identifier.empty());
  EXPECT_TRUE(self->name.empty());

  // A child that exited and is not yet reaped (a zombie) counts as gone, as does a reaped one.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_TRUE(waitUntil(
      [&] {
        siginfo_t info{};
        return waitid(P_PID, child, &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == child;
      },
      "the child to exit"));
  EXPECT_EQ(workspace->runningApplication(child), std::nullopt);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(workspace->runningApplication(child), std::nullopt);
}

// Stands in for an EWMH window manager: announces support for _NET_ACTIVE_WINDOW, names the
// active window, and receives the activation requests sent to the root window.
class FakeWindowManager {
 public:
  FakeWindowManager() : display_(XOpenDisplay(nullptr)) {
    const Window root = DefaultRootWindow(display_);
    check_ = XCreateSimpleWindow(display_, root, 0, 0, 1, 1, 0, 0, 0);
    XChangeProperty(display_, root, atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&check_), 1);
    Atom supported = atom("_NET_ACTIVE_WINDOW");
    XChangeProperty(display_, root, atom("_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&supported), 1);
    XSelectInput(display_, root, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(display_, False);
  }
  ~FakeWindowManager() {
    const Window root = DefaultRootWindow(display_);
    XDeleteProperty(display_, root, atom("_NET_SUPPORTING_WM_CHECK"));
    XDeleteProperty(display_, root, atom("_NET_SUPPORTED"));
    XDeleteProperty(display_, root, atom("_NET_ACTIVE_WINDOW"));
    XCloseDisplay(display_);
  }

  void setActiveWindow(Window window) {
    XChangeProperty(display_, DefaultRootWindow(display_), atom("_NET_ACTIVE_WINDOW"), XA_WINDOW,
                    32, PropModeReplace, reinterpret_cast<unsigned char*>(&window), 1);
    XSync(display_, False);
  }

  // The window named by the next activation request, if one comes.
  std::optional<Window> nextActivationRequest() {
    std::optional<Window> requested;
    EXPECT_TRUE(waitUntil(
        [&] {
          while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == ClientMessage &&
                event.xclient.message_type == atom("_NET_ACTIVE_WINDOW")) {
              requested = event.xclient.window;
            }
          }
          return requested.has_value();
        },
        "an activation request"));
    return requested;
  }

 private:
  Atom atom(const char* name) { return XInternAtom(display_, name, False); }

  Display* display_;
  Window check_;
};

TEST(X11WorkspaceTest, WithAWindowManagerItsActiveWindowCountsAndActivationIsAsked) {
  TestWindow first;
  TestWindow second;
  FakeWindowManager manager;
  const auto workspace = X11Workspace::open();
  // The X focus is on the second window, but the window manager says the first is active.
  manager.setActiveWindow(first.windowId());
  EXPECT_EQ(frontmostPid(*workspace), first.pid());

  ASSERT_TRUE(workspace->activate(second.pid()));
  const std::optional<Window> requested = manager.nextActivationRequest();
  ASSERT_TRUE(requested);
  EXPECT_EQ(*requested, second.windowId());

  manager.setActiveWindow(None);
  EXPECT_EQ(workspace->frontmostApplication(), std::nullopt);
}

}  // namespace
}  // namespace platform::desktop
