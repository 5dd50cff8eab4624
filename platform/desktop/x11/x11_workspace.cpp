#include "platform/desktop/x11/x11_workspace.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/desktop/freedesktop/file_manager_reveal.h"
#include "platform/desktop/process_names.h"
#include "platform/desktop/pseudo_terminal.h"
#include "platform/input/x11/x11_errors.h"
#include "platform/input/x11/x11_window_property.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace platform::desktop {
namespace {

using input::x11::longProperty;
using input::x11::textProperty;

const log::Logger& workspaceLogger() {
  static const log::Logger instance(std::string(log::kAppSubsystem), "Workspace");
  return instance;
}

// A process that has exited but not been reaped is a zombie: gone, for our purposes.
bool processAlive(std::int32_t pid) {
  if (pid <= 0 || (kill(pid, 0) != 0 && errno != EPERM)) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const auto close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

// The name clients of this machine give it in WM_CLIENT_MACHINE, as Xlib and the toolkits write it.
std::string thisHost() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace

std::unique_ptr<X11Workspace> X11Workspace::open() {
  input::x11::installErrorHandlers();
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  input::x11::watchConnection(display);
  return std::unique_ptr<X11Workspace>(new X11Workspace(display));
}

X11Workspace::X11Workspace(Display* display)
    : display_(display), fileManager_(FileManagerReveal::onSessionBus()) {}

void X11Workspace::revealFile(const std::string& path, std::function<void()> failed) {
  fileManager_->reveal(path, std::move(failed));
}

X11Workspace::~X11Workspace() { input::x11::closeConnection(display_); }

bool X11Workspace::isLost() const { return input::x11::isBroken(display_); }

std::optional<RunningApplication> X11Workspace::frontmostApplication() {
  const std::optional<unsigned long> window = focusedWindow();
  if (!window) return std::nullopt;
  const std::optional<std::int32_t> pid = localProcess(*window);
  if (!pid) return std::nullopt;
  return describe(*pid, window);
}

bool X11Workspace::hasFocusedWindow() {
  // Read first: a connection lost during the read shows only after it.
  const bool active = !input::x11::isBroken(display_) && activeWindow().has_value();
  return active && !input::x11::isBroken(display_);
}

std::vector<std::string> X11Workspace::focusedApplicationIdentifiers() {
  const std::optional<unsigned long> focused = focusedWindow();
  if (!focused) return {};
  const unsigned long window = *focused;
  std::vector<std::string> identifiers = windowClass(window);
  // A window's class is the user's to choose (xterm -class, a drop-down terminal's own): the
  // program its process runs names the application whatever the window is called. The window's
  // process is the one that made it (a terminal's server, never the shell inside).
  if (const std::optional<std::int32_t> pid = localProcess(window)) {
    const auto listed = [&identifiers](const std::string& name) {
      return std::any_of(identifiers.begin(), identifiers.end(), [&name](const std::string& known) {
        return known == name || (name.size() == kProcessNameLimit && known.starts_with(name));
      });
    };
    for (std::string name : {programFileName(*pid), processName(*pid)}) {
      if (!name.empty() && !listed(name)) identifiers.push_back(std::move(name));
    }
  }
  return identifiers;
}

PseudoTerminalMaster X11Workspace::focusedWindowPseudoTerminal() {
  const std::optional<unsigned long> window = focusedWindow();
  if (!window) return PseudoTerminalMaster::unseen;
  const std::optional<std::int32_t> pid = localProcess(*window);
  return pid ? pseudoTerminalMaster(*pid) : PseudoTerminalMaster::unseen;
}

std::optional<RunningApplication> X11Workspace::runningApplication(std::int32_t pid) {
  if (!processAlive(pid)) return std::nullopt;
  return describe(pid, input::x11::isBroken(display_) ? std::nullopt : windowOfProcess(pid));
}

bool X11Workspace::activate(std::int32_t pid) {
  if (input::x11::isBroken(display_)) return false;
  const std::optional<unsigned long> window = windowOfProcess(pid);
  if (!window) return false;
  const Window root = DefaultRootWindow(display_);
  if (windowManagerSupports("_NET_ACTIVE_WINDOW")) {
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = *window;
    message.xclient.message_type = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    message.xclient.format = 32;
    // Source 2 (a pager, acting for the user): window managers that refuse focus stealing by
    // applications still honour it.
    message.xclient.data.l[0] = 2;
    message.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
  } else {
    workspaceLogger().debug("No window manager handles activation; focusing the window directly");
    XRaiseWindow(display_, *window);
    XSetInputFocus(display_, *window, RevertToParent, CurrentTime);
  }
  XSync(display_, False);
  return true;
}

bool X11Workspace::windowManagerSupports(const char* atom) {
  const Window root = DefaultRootWindow(display_);
  if (longProperty(display_, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty()) return false;
  const std::vector<unsigned long> supported =
      longProperty(display_, root, "_NET_SUPPORTED", XA_ATOM);
  const Atom wanted = XInternAtom(display_, atom, False);
  return std::find(supported.begin(), supported.end(), wanted) != supported.end();
}

std::optional<unsigned long> X11Workspace::activeWindow() {
  const Window root = DefaultRootWindow(display_);
  if (windowManagerSupports("_NET_ACTIVE_WINDOW")) {
    const std::vector<unsigned long> active =
        longProperty(display_, root, "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (active.empty() || active.front() == None) return std::nullopt;
    return active.front();
  }
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  if (focus == None || focus == PointerRoot || focus == root) return std::nullopt;
  return focus;
}

std::optional<unsigned long> X11Workspace::focusedWindow() {
  if (input::x11::isBroken(display_)) return std::nullopt;
  const std::optional<unsigned long> active = activeWindow();
  if (!active) return std::nullopt;
  return clientWindow(*active).value_or(*active);
}

std::optional<unsigned long> X11Workspace::clientWindow(unsigned long window) {
  const Window root = DefaultRootWindow(display_);
  input::x11::X11ErrorTrap trap(display_);
  Window current = window;
  while (current != None && current != root) {
    if (windowPid(current)) return current;
    Window parentRoot = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, current, &parentRoot, &parent, &children, &count)) break;
    if (children != nullptr) XFree(children);
    current = parent;
  }
  return std::nullopt;
}

std::optional<std::int32_t> X11Workspace::windowPid(unsigned long window) {
  const std::vector<unsigned long> pid = longProperty(display_, window, "_NET_WM_PID", XA_CARDINAL);
  if (pid.empty() || pid.front() == 0) return std::nullopt;
  return static_cast<std::int32_t>(pid.front());
}

std::optional<std::int32_t> X11Workspace::localProcess(unsigned long window) {
  const std::optional<std::int32_t> pid = windowPid(window);
  if (!pid) return std::nullopt;
  // A client of another machine (an application over ssh -X) names a process of its own machine,
  // which some process of this one may happen to have too. A window that names no machine is
  // taken for a local one's.
  const std::string machine = textProperty(display_, window, "WM_CLIENT_MACHINE", AnyPropertyType);
  if (!machine.empty() && strcasecmp(machine.c_str(), thisHost().c_str()) != 0) {
    return std::nullopt;
  }
  return pid;
}

std::vector<unsigned long> X11Workspace::clientWindows() {
  const Window root = DefaultRootWindow(display_);
  std::vector<unsigned long> clients = longProperty(display_, root, "_NET_CLIENT_LIST", XA_WINDOW);
  if (!clients.empty()) return clients;
  // No window manager keeps a list: the mapped windows a level or two below the root are the
  // applications' top-level windows (a level deeper where a window manager reparents them).
  input::x11::X11ErrorTrap trap(display_);
  const std::function<void(Window, int)> visit = [&](Window parent, int depth) {
    Window parentRoot = None;
    Window parentOfParent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, parent, &parentRoot, &parentOfParent, &children, &count)) return;
    for (unsigned index = 0; index < count; ++index) {
      XWindowAttributes attributes{};
      if (!XGetWindowAttributes(display_, children[index], &attributes) ||
          attributes.map_state != IsViewable) {
        continue;
      }
      if (windowPid(children[index])) {
        clients.push_back(children[index]);
      } else if (depth < 2) {
        visit(children[index], depth + 1);
      }
    }
    if (children != nullptr) XFree(children);
  };
  visit(root, 1);
  return clients;
}

std::optional<unsigned long> X11Workspace::windowOfProcess(std::int32_t pid) {
  for (unsigned long window : clientWindows()) {
    if (localProcess(window) == pid) return window;
  }
  return std::nullopt;
}

RunningApplication X11Workspace::describe(std::int32_t pid, std::optional<unsigned long> window) {
  RunningApplication application;
  application.pid = pid;
  if (window) {
    const std::vector<std::string> names = windowClass(*window);
    if (!names.empty()) application.identifier = names.front();
    application.name = textProperty(display_, *window, "_NET_WM_NAME",
                                    XInternAtom(display_, "UTF8_STRING", False));
    if (application.name.empty())
      application.name = textProperty(display_, *window, "WM_NAME", XA_STRING);
  }
  if (application.identifier.empty()) application.identifier = processName(pid);
  return application;
}

std::vector<std::string> X11Workspace::windowClass(unsigned long window) {
  std::vector<std::string> names;
  // The window may be gone by now.
  input::x11::X11ErrorTrap trap(display_);
  XClassHint hint{};
  if (!XGetClassHint(display_, window, &hint)) return names;
  if (hint.res_class != nullptr && *hint.res_class != '\0') names.emplace_back(hint.res_class);
  if (hint.res_name != nullptr && *hint.res_name != '\0') names.emplace_back(hint.res_name);
  if (hint.res_name != nullptr) XFree(hint.res_name);
  if (hint.res_class != nullptr) XFree(hint.res_class);
  return names;
}

}  // namespace platform::desktop
