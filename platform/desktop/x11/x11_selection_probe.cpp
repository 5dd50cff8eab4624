#include "platform/desktop/x11/x11_selection_probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/input/x11/x11_errors.h"

namespace platform::desktop {

std::unique_ptr<X11SelectionProbe> X11SelectionProbe::open(Display* sameServerAs,
                                                           const char* selection) {
  input::x11::installErrorHandlers();
  Display* display = XOpenDisplay(XDisplayString(sameServerAs));
  if (display == nullptr) return nullptr;
  input::x11::watchConnection(display);
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  return std::unique_ptr<X11SelectionProbe>(
      new X11SelectionProbe(display, window, XInternAtom(display, selection, False),
                            XInternAtom(display, "TARGETS", False),
                            {XInternAtom(display, "SAYL_SELECTION_PROBE_A", False),
                             XInternAtom(display, "SAYL_SELECTION_PROBE_B", False)}));
}

X11SelectionProbe::X11SelectionProbe(Display* display, unsigned long window,
                                     unsigned long selection, unsigned long targets,
                                     std::array<unsigned long, 2> properties)
    : display_(display),
      window_(window),
      selection_(selection),
      targets_(targets),
      properties_(properties) {}

X11SelectionProbe::~X11SelectionProbe() {
  if (!input::x11::isBroken(display_)) {
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  input::x11::forgetConnection(display_);
}

void X11SelectionProbe::ask() {
  answered_ = false;
  asked_ = false;
  if (input::x11::isBroken(display_)) return;
  const Atom property = properties_[++asks_ % properties_.size()];
  XDeleteProperty(display_, window_, property);
  // At no particular time: an owner turns away a request stamped before it took the selection,
  // and the X server's property and input timestamps need not agree on which came first.
  XConvertSelection(display_, selection_, targets_, property, window_, CurrentTime);
  XFlush(display_);
  asked_ = true;
}

bool X11SelectionProbe::answered() {
  if (!asked_ || answered_ || input::x11::isBroken(display_)) return answered_;
  const Atom property = properties_[asks_ % properties_.size()];
  XEvent event;
  while (XCheckTypedWindowEvent(display_, window_, SelectionNotify, &event)) {
    const XSelectionEvent& notify = event.xselection;
    // A refusal names no property: this request is answered no better by waiting on.
    if (notify.selection == selection_ && notify.property == property) answered_ = true;
  }
  if (answered_) XDeleteProperty(display_, window_, property);
  return answered_;
}

std::uint32_t X11SelectionProbe::owner() {
  if (input::x11::isBroken(display_)) return 0;
  return static_cast<std::uint32_t>(XGetSelectionOwner(display_, selection_));
}

}  // namespace platform::desktop
