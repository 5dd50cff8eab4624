#include "platform/desktop/testing/x11_terminal_window.h"

// Before Xlib, whose macros (Bool, Status) break the Qt headers it brings.
#include "platform/testing/wait_until.h"

#include <X11/Xlib.h>

#include <stdexcept>
#include <utility>

#include "platform/desktop/testing/child_process.h"

namespace platform::desktop::testing {
namespace {

// Whether the window is mapped and has the input focus, after asking for it once it is mapped.
bool focusOnceMapped(Display* display, Window window) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) {
    return false;
  }
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  if (focus == window) return true;
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  XSync(display, False);
  return false;
}

}  // namespace

X11TerminalWindow::X11TerminalWindow(std::vector<std::string> emulator, const std::string& name) {
  for (std::string& argument : shellCommand("$WINDOWID")) emulator.push_back(std::move(argument));
  process_ = std::make_unique<ChildProcess>(std::move(emulator), 3);
  const std::optional<std::string> line = process_->readLine();
  if (!line || !line->starts_with("ready ")) throw std::runtime_error(name + " did not come up");
  windowId_ = std::stoull(line->substr(6));

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) throw std::runtime_error("no X server for " + name);
  const auto window = static_cast<Window>(windowId_);
  const bool focused = platform::testing::waitUntil(
      [&] { return focusOnceMapped(display, window); }, name + " to have the focus");
  XCloseDisplay(display);
  if (!focused) throw std::runtime_error(name + " did not take the focus");
}

X11TerminalWindow::~X11TerminalWindow() = default;

pid_t X11TerminalWindow::pid() const { return process_->pid(); }

void X11TerminalWindow::forgetProcessId() const {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  // The terminal's widget may lie inside the window that names the process.
  for (Window window = static_cast<Window>(windowId_);
       window != None && window != DefaultRootWindow(display);) {
    XDeleteProperty(display, window, pidAtom);
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) break;
    if (children != nullptr) XFree(children);
    window = parent;
  }
  XSync(display, False);
  XCloseDisplay(display);
}

}  // namespace platform::desktop::testing
