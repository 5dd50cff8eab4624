#pragma once

#include <vector>

struct _XDisplay;

namespace platform::desktop {

// A rectangle in a window's own pixels.
struct WindowRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Whether a compositing manager runs on the display's default screen (it owns the selection
// _NET_WM_CM_S<screen>): only then do a window's transparent parts show what lies beneath.
bool compositingManagerRuns(_XDisplay* display);

// Whether the compositor blurs what lies behind a window that asks for it. A compositor's blur
// announces itself by a property of the request's name, _KDE_NET_WM_BLUR_BEHIND_REGION, on the
// root window, and only while compositing.
bool blurBehindOffered(_XDisplay* display);

// Asks for the blur behind `window` within `region`, replacing an earlier request: the window's
// _KDE_NET_WM_BLUR_BEHIND_REGION, a list of CARDINAL x, y, width, height. An empty region
// withdraws the request, since an empty list would ask for the whole window.
void requestBlurBehind(_XDisplay* display, unsigned long window,
                       const std::vector<WindowRect>& region);
void withdrawBlurBehind(_XDisplay* display, unsigned long window);

}  // namespace platform::desktop
