#pragma once

#include <memory>

class QSocketNotifier;

namespace platform::log {
class Logger;
}

namespace platform::wayland {

class WaylandConnection;

// Handles what the compositor sends on a connection as soon as it arrives, from the thread's Qt
// event loop: a connection left unread fills the compositor's buffer, and the compositor drops a
// client it cannot write to. A connection that breaks is logged once and left.
class WaylandEventPump {
 public:
  WaylandEventPump(WaylandConnection& connection, const log::Logger& logger);
  ~WaylandEventPump();
  WaylandEventPump(const WaylandEventPump&) = delete;
  WaylandEventPump& operator=(const WaylandEventPump&) = delete;

  // Reads what has arrived and hands it to the listeners.
  void dispatch();

 private:
  WaylandConnection& connection_;
  const log::Logger& logger_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace platform::wayland
