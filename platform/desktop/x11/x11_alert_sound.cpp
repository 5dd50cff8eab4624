#include "platform/desktop/x11/x11_alert_sound.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include "platform/input/x11/x11_errors.h"

namespace platform::desktop {
namespace {

Display* openWatched() {
  input::x11::installErrorHandlers();
  Display* display = XOpenDisplay(nullptr);
  if (display != nullptr) input::x11::watchConnection(display);
  return display;
}

}  // namespace

std::unique_ptr<X11AlertSound> X11AlertSound::open() {
  Display* display = openWatched();
  if (display == nullptr) return nullptr;
  return std::unique_ptr<X11AlertSound>(new X11AlertSound(display));
}

X11AlertSound::~X11AlertSound() {
  if (display_ != nullptr) input::x11::closeConnection(display_);
}

void X11AlertSound::play() {
  // XWayland may have ended and come back: the bell rings on the server there is now.
  if (display_ != nullptr && input::x11::isBroken(display_)) {
    input::x11::closeConnection(display_);
    display_ = nullptr;
  }
  if (display_ == nullptr) display_ = openWatched();
  if (display_ == nullptr) return;
  // The XKB bell lets the desktop's bell settings (sound theme, visual bell) apply; the core
  // bell is the fallback where XKB is missing.
  if (!XkbBell(display_, None, 0, None)) XBell(display_, 0);
  XFlush(display_);
}

}  // namespace platform::desktop
