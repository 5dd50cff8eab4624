#include "platform/input/x11/x11_active_window.h"

#include <X11/Xlib.h>

#include "platform/input/x11/x11_errors.h"
#include "platform/input/x11/x11_window_property.h"

namespace platform::input::x11 {

X11ActiveWindow::~X11ActiveWindow() {
  if (display_ != nullptr) closeConnection(display_);
}

bool X11ActiveWindow::hasFocus() {
  if (display_ != nullptr && isBroken(display_)) {
    closeConnection(display_);
    display_ = nullptr;
  }
  if (display_ == nullptr) {
    installErrorHandlers();
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) return false;
    watchConnection(display_);
  }
  // Read first: a connection lost during the read shows only after it.
  const bool named = namesActiveWindow(display_);
  return !isBroken(display_) && named;
}

}  // namespace platform::input::x11
