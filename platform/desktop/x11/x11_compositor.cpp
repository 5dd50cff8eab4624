#include "platform/desktop/x11/x11_compositor.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>

#include "platform/text/number_text.h"

namespace platform::desktop {
namespace {

constexpr const char* kBlurBehindRegion = "_KDE_NET_WM_BLUR_BEHIND_REGION";

}  // namespace

bool compositingManagerRuns(Display* display) {
  const std::string selection =
      "_NET_WM_CM_S" + platform::text::integerText(DefaultScreen(display));
  return XGetSelectionOwner(display, XInternAtom(display, selection.c_str(), False)) != None;
}

bool blurBehindOffered(Display* display) {
  if (!compositingManagerRuns(display)) return false;
  // Looked up, not made: an atom nobody interned is a property nobody set.
  const Atom announcement = XInternAtom(display, kBlurBehindRegion, True);
  if (announcement == None) return false;
  int count = 0;
  Atom* properties = XListProperties(display, DefaultRootWindow(display), &count);
  bool offered = false;
  for (int i = 0; i < count && !offered; ++i) offered = properties[i] == announcement;
  if (properties) XFree(properties);
  return offered;
}

void requestBlurBehind(Display* display, unsigned long window,
                       const std::vector<WindowRect>& region) {
  if (region.empty()) {
    withdrawBlurBehind(display, window);
    return;
  }
  // Format 32 travels as longs on the client side, whatever their width.
  std::vector<long> values;
  values.reserve(region.size() * 4);
  for (const WindowRect& rect : region) {
    values.insert(values.end(), {rect.x, rect.y, rect.width, rect.height});
  }
  XChangeProperty(display, window, XInternAtom(display, kBlurBehindRegion, False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(values.data()),
                  static_cast<int>(values.size()));
  XFlush(display);
}

void withdrawBlurBehind(Display* display, unsigned long window) {
  XDeleteProperty(display, window, XInternAtom(display, kBlurBehindRegion, False));
  XFlush(display);
}

}  // namespace platform::desktop
