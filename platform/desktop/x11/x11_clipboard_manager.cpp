#include "platform/desktop/x11/x11_clipboard_manager.h"

#include <X11/Xlib.h>

#include <memory>

#include "platform/desktop/x11/x11_private_connection.h"
#include "platform/input/x11/x11_errors.h"

namespace platform::desktop {

bool X11ClipboardManager::saveClipboard(Display* sameServerAs,
                                        const std::function<void()>& letEventsRun,
                                        std::chrono::milliseconds patience) {
  const std::unique_ptr<X11PrivateConnection> connection = X11PrivateConnection::open(sameServerAs);
  if (!connection) return false;
  Display* display = connection->display();
  const Atom manager = XInternAtom(display, "CLIPBOARD_MANAGER", False);
  const Atom saveTargets = XInternAtom(display, "SAVE_TARGETS", False);
  const Atom property = XInternAtom(display, "SAYL_SAVE_TARGETS", False);
  if (XGetSelectionOwner(display, manager) == None) return false;
  // No property with the list of targets: the manager saves every target the owner offers.
  XConvertSelection(display, manager, saveTargets, property, connection->window(), CurrentTime);
  XFlush(display);
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < deadline && !input::x11::isBroken(display)) {
    XEvent event;
    if (XCheckTypedWindowEvent(display, connection->window(), SelectionNotify, &event)) {
      if (event.xselection.selection == manager) return event.xselection.property != None;
    }
    letEventsRun();
  }
  return false;
}

}  // namespace platform::desktop
