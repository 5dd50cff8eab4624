#pragma once

#include <memory>

namespace platform::desktop::testing {

class ChildProcess;

// A window manager (openbox) on the display named by DISPLAY, as on a desktop without a
// compositor. Stopped (by its pid) on destruction.
class WindowManager {
 public:
  // Starts it and waits until it manages the screen: a window mapped before then would be taken
  // over midway and could be left without the focus it asked for. Throws std::runtime_error when
  // it cannot start.
  WindowManager();
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

 private:
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace platform::desktop::testing
