#pragma once

#include <memory>
#include <string>

#include "platform/testing/temporary_folder.h"

namespace platform::desktop::testing {

class ChildProcess;

// A private D-Bus session bus for one test process (what dbus-run-session gives a command).
// Only the services the tests' desktop relies on are activated on it from the system's service
// files (the accessibility bus, the settings store of GTK's programs): a service the machine
// happens to have installed (a desktop's portal, say) is never started behind the test, where
// it would outlive the test's bus and display, or answer in place of the test's own stand-in.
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
  // Its configuration and the service files it activates; goes after the bus.
  platform::testing::TemporaryFolder configuration_{"sayl-test-bus"};
  std::unique_ptr<ChildProcess> process_;
  std::string address_;
};

}  // namespace platform::desktop::testing
