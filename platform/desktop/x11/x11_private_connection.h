#pragma once

#include <memory>

struct _XDisplay;

namespace platform::desktop {

// A connection of its own to an X server, and a window on it that nobody sees, to which the
// server addresses the answers to its requests. Its loss ends no process (input::x11's handlers):
// of a connection that was lost, only the descriptor is closed when it goes.
class X11PrivateConnection {
 public:
  // To the server of `sameServerAs` (the one DISPLAY names, when none); none when it cannot be
  // made.
  static std::unique_ptr<X11PrivateConnection> open(_XDisplay* sameServerAs);
  ~X11PrivateConnection();
  X11PrivateConnection(const X11PrivateConnection&) = delete;
  X11PrivateConnection& operator=(const X11PrivateConnection&) = delete;

  _XDisplay* display() const { return display_; }
  unsigned long window() const { return window_; }

 private:
  X11PrivateConnection(_XDisplay* display, unsigned long window)
      : display_(display), window_(window) {}

  _XDisplay* display_;
  unsigned long window_;
};

}  // namespace platform::desktop
