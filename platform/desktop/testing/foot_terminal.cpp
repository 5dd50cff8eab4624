#include "platform/desktop/testing/foot_terminal.h"

// Before any X11 header, whose macros break the Qt headers it brings.
#include "platform/testing/wait_until.h"

#include <fstream>
#include <stdexcept>
#include <vector>

#include "platform/desktop/testing/child_process.h"
#include "platform/desktop/testing/sway_session.h"
#include "platform/files/read_file.h"

namespace platform::desktop::testing {
namespace {

constexpr const char* kAppId = "sayl-test-foot";

}  // namespace

FootTerminal::FootTerminal(const SwaySession& session) : session_(session) {
  const std::string config = (folder_ / "foot.ini").string();
  std::ofstream(config) << "[key-bindings]\nclipboard-paste=Control+v Control+Shift+v\n";
  const std::string received = (folder_ / "received").string();
  process_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"foot", "--config", config, "--app-id", kAppId, "sh", "-c",
                               "stty raw -echo && : > '" + received +
                                   "' && echo ready >&3 && "
                                   "exec cat >> '" +
                                   received + "'"},
      3);
  if (process_->readLine() != "ready" ||
      !platform::testing::waitUntil([this] { return session_.focusedWindow() == kAppId; },
                                    "the terminal to have the focus")) {
    throw std::runtime_error("the foot terminal did not come up");
  }
}

FootTerminal::~FootTerminal() = default;

std::string FootTerminal::text() const {
  return files::readWholeFile((folder_ / "received").string()).value_or("");
}

::testing::AssertionResult FootTerminal::waitForText(const std::string& expected) const {
  return platform::testing::waitUntil([&] { return text() == expected; },
                                      "the terminal to receive \"" + expected + "\"");
}

bool FootTerminal::focus() const {
  return session_.command(std::string("[app_id=") + kAppId + "] focus");
}

}  // namespace platform::desktop::testing
