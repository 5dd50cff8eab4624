#include "platform/desktop/testing/xvfb_server.h"

#include <memory>
#include <stdexcept>

#include "platform/desktop/testing/child_process.h"

namespace platform::desktop::testing {

XvfbServer::XvfbServer()
    : process_(std::make_unique<ChildProcess>(
          std::vector<std::string>{"Xvfb", "-displayfd", "{fd}", "-screen", "0", "1280x800x24",
                                   "-nolisten", "tcp", "-noreset"},
          3)) {
  // Xvfb writes the display number it chose once it accepts connections.
  const std::optional<std::string> number = process_->readLine();
  if (!number || number->empty()) throw std::runtime_error("Xvfb did not start");
  display_ = ":" + *number;
}

XvfbServer::~XvfbServer() = default;

}  // namespace platform::desktop::testing
