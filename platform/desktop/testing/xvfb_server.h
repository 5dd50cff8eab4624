#pragma once

#include <memory>
#include <string>

namespace platform::desktop::testing {

class ChildProcess;

// A private X server for one test process: Xvfb picks a free display number itself
// (-displayfd), so tests running in parallel never share one. Stopped (by its pid) on
// destruction.
class XvfbServer {
 public:
  // Starts the server and waits until it accepts connections. Throws std::runtime_error when it
  // cannot start.
  XvfbServer();
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // ":N", for DISPLAY.
  const std::string& display() const { return display_; }

 private:
  std::unique_ptr<ChildProcess> process_;
  std::string display_;
};

}  // namespace platform::desktop::testing
