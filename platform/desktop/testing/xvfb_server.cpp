#include "platform/desktop/testing/xvfb_server.h"

#include <memory>
#include <stdexcept>

#include "platform/desktop/testing/child_process.h"

namespace platform::desktop::testing {

namespace {

std::vector<std::string> xvfbArguments(const std::string& display) {
  std::vector<std::string> arguments{"Xvfb"};
  if (!display.empty()) arguments.push_back(display);
  for (const char* argument :
       {"-displayfd", "{fd}", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"}) {
    arguments.emplace_back(argument);
  }
  return arguments;
}

}  // namespace

XvfbServer::XvfbServer() : XvfbServer(std::string()) {}

XvfbServer::XvfbServer(const std::string& display)
    : process_(std::make_unique<ChildProcess>(xvfbArguments(display), 3)) {
  // Xvfb writes the display number it chose once it accepts connections.
  const std::optional<std::string> number = process_->readLine();
  if (!number || number->empty()) throw std::runtime_error("Xvfb did not start");
  display_ = ":" + *number;
}

XvfbServer::~XvfbServer() = default;

}  // namespace platform::desktop::testing
