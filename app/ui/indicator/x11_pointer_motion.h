#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;
struct _XDisplay;

namespace sayl {

// Hears every movement of the pointer anywhere on the X server, through XInput2 raw motion on
// the root window: no poll, and nothing taken from the window under the pointer. Raw events carry
// no position, so the listener reads it itself. Runs on the main thread over its own connection,
// and only while it exists.
class X11PointerMotion {
 public:
  // Calls `moved` once for each batch of motion the server sends. Null when there is no X server
  // or it lacks XInput 2.1.
  static std::unique_ptr<X11PointerMotion> start(std::function<void()> moved);
  ~X11PointerMotion();
  X11PointerMotion(const X11PointerMotion&) = delete;
  X11PointerMotion& operator=(const X11PointerMotion&) = delete;

 private:
  X11PointerMotion(_XDisplay* display, int extensionOpcode, std::function<void()> moved);
  void readEvents();

  _XDisplay* display_;
  int extensionOpcode_;
  std::function<void()> moved_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace sayl
