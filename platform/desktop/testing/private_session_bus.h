#pragma once

#include <memory>
#include <string>

namespace platform::desktop::testing {

class ChildProcess;

// A private D-Bus session bus for one test process (what dbus-run-session gives a command):
// services such as the accessibility bus are activated on it from the system's service files.
// Stopped (by its pid) on destruction.
class PrivateSessionBus {
 public:
  // Throws std::runtime_error when dbus-daemon cannot start.
  PrivateSessionBus();
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  // For DBUS_SESSION_BUS_ADDRESS.
  const std::string& address() const { return address_; }

 private:
  std::unique_ptr<ChildProcess> process_;
  std::string address_;
};

}  // namespace platform::desktop::testing
