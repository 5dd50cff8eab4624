#include "platform/desktop/testing/window_manager.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/desktop/testing/child_process.h"

namespace platform::desktop::testing {

// openbox runs its start-up command once it has taken the screen and the windows already there,
// just before it begins handling events; the command's line comes through openbox's own output,
// after any notes openbox writes there itself.
WindowManager::WindowManager()
    : process_(std::make_unique<ChildProcess>(
          std::vector<std::string>{"openbox", "--startup", "echo window-manager-ready"}, 1)) {
  while (true) {
    const std::optional<std::string> line = process_->readLine();
    if (!line) throw std::runtime_error("openbox did not start");
    if (*line == "window-manager-ready") return;
  }
}

WindowManager::~WindowManager() = default;

}  // namespace platform::desktop::testing
