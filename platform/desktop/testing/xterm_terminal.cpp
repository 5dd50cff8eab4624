#include "platform/desktop/testing/xterm_terminal.h"

namespace platform::desktop::testing {
namespace {

std::vector<std::string> xterm(const std::vector<std::string>& options,
                               const std::string& program) {
  // A UTF-8 locale whatever the test's: a bare system's is POSIX, where xterm sends Latin-1.
  std::vector<std::string> arguments{"env", "LC_ALL=C.UTF-8", program};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back("-e");
  return arguments;
}

}  // namespace

XTermTerminal::XTermTerminal(const std::vector<std::string>& options, const std::string& program)
    : X11TerminalWindow(xterm(options, program), program) {}

}  // namespace platform::desktop::testing
