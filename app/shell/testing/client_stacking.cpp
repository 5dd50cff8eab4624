#include "app/shell/testing/client_stacking.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace sayl::testing {

std::vector<std::uint64_t> clientStacking() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return {};
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<std::uint64_t> clients;
  if (XGetWindowProperty(display, DefaultRootWindow(display),
                         XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False), 0, 4096, False,
                         XA_WINDOW, &actualType, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    // Xlib hands 32-bit items as longs.
    if (format == 32) {
      const auto* items = reinterpret_cast<const unsigned long*>(data);
      clients.assign(items, items + count);
    }
    XFree(data);
  }
  XCloseDisplay(display);
  return clients;
}

}  // namespace sayl::testing
