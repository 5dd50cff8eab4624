#include "platform/desktop/testing/foot_terminal.h"

// Before any X11 header, whose macros break the Qt headers it brings.
#include "platform/testing/wait_until.h"

#include <fstream>
#include <stdexcept>
#include <vector>

#include "platform/desktop/testing/child_process.h"
#include "platform/desktop/testing/sway_session.h"

namespace platform::desktop::testing {

FootTerminal::FootTerminal(const SwaySession& session) : session_(session) {
  // An empty configuration of its own: foot's defaults, not those of whoever runs the test.
  const std::string config = (folder_ / "foot.ini").string();
  std::ofstream{config};
  std::vector<std::string> arguments{"foot", "--config", config};
  for (std::string& argument : shellCommand()) arguments.push_back(std::move(argument));
  process_ = std::make_unique<ChildProcess>(std::move(arguments), 3);
  if (process_->readLine() != "ready" ||
      !platform::testing::waitUntil([this] { return session_.focusedWindow() == kAppId; },
                                    "the terminal to have the focus")) {
    throw std::runtime_error("the foot terminal did not come up");
  }
}

FootTerminal::~FootTerminal() = default;

// The command returns before the compositor has moved the focus: keys typed at once would still
// reach the window that had it.
bool FootTerminal::focus() const {
  return session_.command(std::string("[app_id=") + kAppId + "] focus") &&
         platform::testing::waitUntil([this] { return session_.focusedWindow() == kAppId; },
                                      "the terminal to have the focus");
}

}  // namespace platform::desktop::testing
