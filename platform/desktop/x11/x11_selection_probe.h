#pragma once

#include <array>
#include <cstdint>
#include <memory>

struct _XDisplay;

namespace platform::desktop {

// Asks an X selection (CLIPBOARD or PRIMARY) for its TARGETS from a connection of its own, as
// any application does before it pastes, and tells whether the owner answered and who the owner
// is. The answer comes only once the owner's event loop has run; the probe never waits for it,
// it only looks. Main thread only.
class X11SelectionProbe {
 public:
  // A connection of its own to the server of `sameServerAs`; none when it cannot be made.
  static std::unique_ptr<X11SelectionProbe> open(_XDisplay* sameServerAs, const char* selection);
  ~X11SelectionProbe();
  X11SelectionProbe(const X11SelectionProbe&) = delete;
  X11SelectionProbe& operator=(const X11SelectionProbe&) = delete;

  // Sends a new request; the answer to the one before no longer counts.
  void ask();

  // Whether the owner has answered the last request with its targets. False while no request was
  // sent, while the answer is on its way, and when the owner refused or there was none.
  bool answered();

  // The window that owns the selection now; 0 when nobody does.
  std::uint32_t owner();

 private:
  X11SelectionProbe(_XDisplay* display, unsigned long window, unsigned long selection,
                    unsigned long targets, std::array<unsigned long, 2> properties);

  _XDisplay* display_;
  unsigned long window_;
  unsigned long selection_;
  unsigned long targets_;
  // The request asks for the answer in one property, the next in the other, so that an answer to
  // the request before is told apart.
  std::array<unsigned long, 2> properties_;
  std::size_t asks_ = 0;
  bool asked_ = false;
  bool answered_ = false;
};

}  // namespace platform::desktop
