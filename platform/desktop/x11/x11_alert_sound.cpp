#include "platform/desktop/x11/x11_alert_sound.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace platform::desktop {

std::unique_ptr<X11AlertSound> X11AlertSound::open() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  return std::unique_ptr<X11AlertSound>(new X11AlertSound(display));
}

X11AlertSound::~X11AlertSound() { XCloseDisplay(display_); }

void X11AlertSound::play() {
  // The XKB bell lets the desktop's bell settings (sound theme, visual bell) apply; the core
  // bell is the fallback where XKB is missing.
  if (!XkbBell(display_, None, 0, None)) XBell(display_, 0);
  XFlush(display_);
}

}  // namespace platform::desktop
