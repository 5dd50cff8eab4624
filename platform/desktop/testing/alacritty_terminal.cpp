#include "platform/desktop/testing/alacritty_terminal.h"

#include "platform/desktop/testing/child_process.h"

namespace platform::desktop::testing {
namespace {

std::vector<std::string> alacritty(const std::vector<std::string>& options) {
  // An empty configuration: no user's changes its keys.
  std::vector<std::string> arguments{"alacritty", "--config-file", "/dev/null"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back("-e");
  return arguments;
}

}  // namespace

bool AlacrittyTerminal::available() { return onSearchPath("alacritty"); }

AlacrittyTerminal::AlacrittyTerminal(const std::vector<std::string>& options)
    : X11TerminalWindow(alacritty(options), "alacritty") {}

}  // namespace platform::desktop::testing
