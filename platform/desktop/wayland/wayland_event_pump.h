#pragma once

#include <memory>
#include <string>

class QSocketNotifier;

namespace platform::log {
class Logger;
}
namespace platform::input::wayland {
class WaylandSeatConnection;
}

namespace platform::desktop {

// Handles what the compositor sends on a connection as soon as it arrives, from the thread's Qt
// event loop: a connection left unread fills the compositor's buffer, and the compositor drops a
// client it cannot write to. A connection that breaks is logged once, as `what`'s, and left.
class WaylandEventPump {
 public:
  WaylandEventPump(input::wayland::WaylandSeatConnection& connection, const log::Logger& logger,
                   std::string what);
  ~WaylandEventPump();
  WaylandEventPump(const WaylandEventPump&) = delete;
  WaylandEventPump& operator=(const WaylandEventPump&) = delete;

  // Reads what has arrived and hands it to the listeners.
  void dispatch();

 private:
  input::wayland::WaylandSeatConnection& connection_;
  const log::Logger& logger_;
  std::string what_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace platform::desktop
