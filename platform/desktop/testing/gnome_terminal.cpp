#include "platform/desktop/testing/gnome_terminal.h"

// Before any X11 header, whose macros break the Qt headers it brings.
#include "platform/testing/wait_until.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "platform/desktop/testing/child_process.h"

namespace platform::desktop::testing {
namespace {

constexpr const char* kServerPath = "/usr/libexec/gnome-terminal-server";
constexpr const char* kBusName = "org.gnome.Terminal";

// The pid of the name's owner on the session bus; 0 while nobody owns it.
unsigned ownerPid() {
  QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
  if (bus == nullptr) return 0;
  const QDBusReply<bool> owned = bus->isServiceRegistered(QString::fromLatin1(kBusName));
  if (!owned.isValid() || !owned.value()) return 0;
  const QDBusReply<uint> pid = bus->servicePid(QString::fromLatin1(kBusName));
  return pid.isValid() ? pid.value() : 0;
}

// Whether the window with the X server's input focus, or one of its ancestors, is of the class.
bool focusedWindowIsOfClass(Display* display, const std::string& windowClass) {
  Window current = None;
  int revert = 0;
  XGetInputFocus(display, &current, &revert);
  const Window root = DefaultRootWindow(display);
  while (current != None && current != PointerRoot && current != root) {
    XClassHint hint{};
    if (XGetClassHint(display, current, &hint)) {
      const bool matches = hint.res_class != nullptr && windowClass == hint.res_class;
      if (hint.res_name != nullptr) XFree(hint.res_name);
      if (hint.res_class != nullptr) XFree(hint.res_class);
      if (matches) return true;
    }
    Window parentRoot = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, current, &parentRoot, &parent, &children, &count)) return false;
    if (children != nullptr) XFree(children);
    current = parent;
  }
  return false;
}

}  // namespace

bool GnomeTerminal::available() {
  return onSearchPath("gnome-terminal") &&
         std::system((std::string("test -x ") + kServerPath).c_str()) == 0;
}

GnomeTerminal::GnomeTerminal() {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
    throw std::runtime_error("gnome-terminal needs a session bus");
  }
  // Settings in memory: nothing of the test lands in a settings store on disk, and no user's
  // profile changes what the terminal does. Its windows are the X server's, XWayland's beside a
  // compositor. The server refuses a locale that is not UTF-8, which is what a machine with no
  // locale set (a bare install, a build container) runs in.
  server_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"env", "LC_ALL=C.UTF-8", "GSETTINGS_BACKEND=memory",
                               "GDK_BACKEND=x11", kServerPath},
      1);
  // The window is asked of the server started here: a client that found the name free would
  // have the bus start another, which no test could stop.
  const auto ours = [this] { return ownerPid() == static_cast<unsigned>(server_->pid()); };
  if (!platform::testing::waitUntil([&] { return ours() || server_->hasExited(); },
                                    "gnome-terminal's server to take its name") ||
      !ours()) {
    throw std::runtime_error("gnome-terminal's server did not start: " + server_->output());
  }
  std::vector<std::string> arguments{"env", "LC_ALL=C.UTF-8", "gnome-terminal", "--wait",
                                     "--fd=3", "--"};
  for (std::string& argument : shellCommand()) arguments.push_back(std::move(argument));
  window_ = std::make_unique<ChildProcess>(std::move(arguments), 3);
  if (window_->readLine() != "ready") throw std::runtime_error("gnome-terminal did not come up");

  // The window manager gives a new window the focus a moment after it maps.
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) throw std::runtime_error("no X server for gnome-terminal");
  const bool focused = platform::testing::waitUntil(
      [display] { return focusedWindowIsOfClass(display, kWindowClass); },
      "gnome-terminal to have the focus");
  XCloseDisplay(display);
  if (!focused) throw std::runtime_error("gnome-terminal did not take the focus");
}

GnomeTerminal::~GnomeTerminal() {
  // The server's windows go with it, and so does the client waiting for its shell.
  server_.reset();
  window_.reset();
}

pid_t GnomeTerminal::pid() const { return server_->pid(); }

}  // namespace platform::desktop::testing
