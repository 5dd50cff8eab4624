#include "platform/desktop/testing/private_session_bus.h"

#include <stdexcept>
#include <vector>

#include "platform/desktop/testing/child_process.h"

namespace platform::desktop::testing {

PrivateSessionBus::PrivateSessionBus()
    : process_(std::make_unique<ChildProcess>(
          std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                   "--print-address={fd}"},
          3)) {
  const std::optional<std::string> address = process_->readLine();
  if (!address || address->empty()) throw std::runtime_error("dbus-daemon did not start");
  address_ = *address;
}

PrivateSessionBus::~PrivateSessionBus() = default;

}  // namespace platform::desktop::testing
