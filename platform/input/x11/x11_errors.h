#pragma once

struct _XDisplay;

namespace platform::input::x11 {

// Xlib's default handlers end the process on any protocol error (a key another program already
// grabbed gives one) and on a lost connection. These replace them once per process: protocol
// errors are logged and can be caught with X11ErrorTrap; a lost connection is logged and marks
// its display broken instead of exiting. Call before opening a display.
void installErrorHandlers();

// Marks `display` so that its loss ends no process; isBroken() tells afterwards.
void watchConnection(_XDisplay* display);
bool isBroken(_XDisplay* display);
void forgetConnection(_XDisplay* display);
// Closes `display` and forgets it. A broken one only has its descriptor closed: Xlib would report
// its loss once more on any request, and the close ends with one.
void closeConnection(_XDisplay* display);

// Catches the protocol errors of requests made on this thread while it lives; sync() tells the
// first one.
class X11ErrorTrap {
 public:
  explicit X11ErrorTrap(_XDisplay* display);
  ~X11ErrorTrap();
  X11ErrorTrap(const X11ErrorTrap&) = delete;
  X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

  // Waits for the server to answer every request so far; returns the first error code caught
  // (0 when none).
  int sync();

 private:
  _XDisplay* display_;
  X11ErrorTrap* previous_;
};

}  // namespace platform::input::x11
