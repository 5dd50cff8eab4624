#include "app/shell/testing/client_stacking.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/input/x11/x11_window_property.h"

namespace sayl::testing {

std::vector<std::uint64_t> clientStacking() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return {};
  const std::vector<unsigned long> stacking = platform::input::x11::longProperty(
      display, DefaultRootWindow(display), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
  std::vector<std::uint64_t> clients(stacking.begin(), stacking.end());
  XCloseDisplay(display);
  return clients;
}

}  // namespace sayl::testing
