#include "platform/desktop/x11/x11_private_connection.h"

#include <X11/Xlib.h>

#include "platform/input/x11/x11_errors.h"

namespace platform::desktop {

std::unique_ptr<X11PrivateConnection> X11PrivateConnection::open(Display* sameServerAs) {
  input::x11::installErrorHandlers();
  Display* display = XOpenDisplay(sameServerAs != nullptr ? XDisplayString(sameServerAs) : nullptr);
  if (display == nullptr) return nullptr;
  input::x11::watchConnection(display);
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  return std::unique_ptr<X11PrivateConnection>(new X11PrivateConnection(display, window));
}

X11PrivateConnection::~X11PrivateConnection() {
  if (!input::x11::isBroken(display_)) XDestroyWindow(display_, window_);
  input::x11::closeConnection(display_);
}

}  // namespace platform::desktop
