#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <atspi/atspi.h>
#include <libevdev/libevdev.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>

// Links and calls each desktop library without needing a display or input devices.
int main() {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (!context) return 1;
  xkb_context_unref(context);
  libevdev* device = libevdev_new();
  if (!device) return 1;
  libevdev_free(device);
  // No compositor listens there: the library answers without one.
  if (wl_display* display = wl_display_connect("/nonexistent/sayl-no-such-compositor")) {
    wl_display_disconnect(display);
  }
  const bool atspiReady = atspi_is_initialized() == FALSE;  // not started without a session bus
  std::printf("X11 protocol %d, XInput2 %d.%d, AT-SPI, xkbcommon, libevdev, wayland-client ok\n",
              X_PROTOCOL, XI_2_Major, XI_2_Minor);
  return atspiReady && XTestQueryExtension != nullptr ? 0 : 1;
}
