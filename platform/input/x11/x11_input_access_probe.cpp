#include "platform/input/x11/x11_input_access_probe.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include "platform/input/x11/x11_errors.h"

namespace platform::input::x11 {

X11InputAccessProbe::X11InputAccessProbe() {
  installErrorHandlers();
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  int opcode = 0;
  int event = 0;
  int error = 0;
  int major = 2;
  int minor = 2;
  if (XQueryExtension(display, "XInputExtension", &opcode, &event, &error) &&
      XIQueryVersion(display, &major, &minor) == Success && major * 10 + minor >= 21) {
    listen_ = InputAccessProblem::none;
  }
  if (XTestQueryExtension(display, &event, &error, &major, &minor)) {
    inject_ = InputAccessProblem::none;
  }
  XCloseDisplay(display);
}

}  // namespace platform::input::x11
