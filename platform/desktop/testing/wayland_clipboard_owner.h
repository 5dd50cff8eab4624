#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform::desktop::testing {

class ChildProcess;

// A Wayland application that owns the seat's clipboard (the current WAYLAND_DISPLAY's), through
// the compositor's data control, in a process of its own: it offers `types` in order, each
// answered with `text`, and `silentTypes` before them, never answered, as a compositor offers the
// meta-types of an X11 owner. Stopped by its pid on destruction.
class WaylandClipboardOwner {
 public:
  // Starts the owner and waits until the compositor has its clipboard. Throws std::runtime_error
  // when it does not.
  WaylandClipboardOwner(const std::string& text, const std::vector<std::string>& silentTypes,
                        const std::vector<std::string>& types);
  ~WaylandClipboardOwner();
  WaylandClipboardOwner(const WaylandClipboardOwner&) = delete;
  WaylandClipboardOwner& operator=(const WaylandClipboardOwner&) = delete;

 private:
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace platform::desktop::testing
