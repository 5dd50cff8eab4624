#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>

struct _XDisplay;

namespace platform::desktop {

// Tells whether an X selection (CLIPBOARD or PRIMARY) is served as other applications need it
// before they paste, from a connection of its own, and who owns it. An application asks a new
// owner for its TARGETS as soon as the owner changes, and a GTK one takes no other transfer while
// that is under way: its paste keys would paste nothing. So after a write the probe pings the
// window with the focus (_NET_WM_PING, where it takes pings): by its answer the application has
// handled the news of the new owner and sent what it asks of it. Then the probe asks the
// selection for its TARGETS itself: the owner answers requests in their order, so by its answer
// the application's own was answered before. A window that takes no pings, or answers none within
// kPingPatience, is not waited for. The answers come only once the owner's event loop has run;
// the probe never waits for them, it only looks. Main thread only.
class X11SelectionProbe {
 public:
  static constexpr std::chrono::milliseconds kPingPatience{100};

  // A connection of its own to the server of `sameServerAs`; none when it cannot be made.
  static std::unique_ptr<X11SelectionProbe> open(_XDisplay* sameServerAs, const char* selection);
  ~X11SelectionProbe();
  X11SelectionProbe(const X11SelectionProbe&) = delete;
  X11SelectionProbe& operator=(const X11SelectionProbe&) = delete;

  // Starts over after a write: the answers to earlier requests no longer count.
  void ask();

  // Whether the focused application has caught up and the owner has answered the probe's request
  // for its targets. False while no request was sent, while an answer is on its way, and when the
  // owner refused or there was none.
  bool answered();

  // The window that owns the selection now; 0 when nobody does.
  std::uint32_t owner();

 private:
  X11SelectionProbe(_XDisplay* display, unsigned long window, unsigned long selection);

  // The focused top-level window, when it takes pings; 0 otherwise.
  unsigned long pingableFocusedWindow();
  bool pongArrived();
  void askForTargets();

  _XDisplay* display_;
  unsigned long window_;
  unsigned long root_;
  unsigned long selection_;
  unsigned long targets_;
  unsigned long protocols_;
  unsigned long ping_;
  // The request asks for the answer in one property, the next in the other, so that an answer to
  // the request before is told apart.
  std::array<unsigned long, 2> properties_;
  std::size_t asks_ = 0;
  // The ping under way: the window and the stamp its answer echoes.
  unsigned long pinged_ = 0;
  long pingStamp_ = 0;
  std::chrono::steady_clock::time_point pingedAt_;
  bool askedForTargets_ = false;
  bool answered_ = false;
};

}  // namespace platform::desktop
