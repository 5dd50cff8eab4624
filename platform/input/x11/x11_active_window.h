#pragma once

struct _XDisplay;

namespace platform::input::x11 {

// Whether one of the X server's windows has the focus, by the active window its root names
// (_NET_ACTIVE_WINDOW): beside a Wayland compositor, XWayland names none while a Wayland window
// has it. Asked on a connection of its own, made when first needed and made again after a loss;
// where no X server answers, no X11 window has the focus. Main thread only.
class X11ActiveWindow {
 public:
  X11ActiveWindow() = default;
  ~X11ActiveWindow();
  X11ActiveWindow(const X11ActiveWindow&) = delete;
  X11ActiveWindow& operator=(const X11ActiveWindow&) = delete;

  bool hasFocus();

 private:
  _XDisplay* display_ = nullptr;
};

}  // namespace platform::input::x11
