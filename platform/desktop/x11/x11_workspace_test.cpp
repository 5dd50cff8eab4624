#include "platform/desktop/x11/x11_workspace.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/desktop/testing/alacritty_terminal.h"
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
  EXPECT_TRUE(workspace->namesFocusedProgram());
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
