#pragma once

#include <string>
#include <vector>

#include "platform/desktop/testing/x11_terminal_window.h"

namespace platform::desktop::testing {

// An X11 terminal: xterm on the current DISPLAY with its default translations, whose shell
// records what it receives. Shift+Insert pastes the primary selection there; Ctrl+V reaches the
// shell as a control character, and no key pastes the clipboard.
class XTermTerminal : public X11TerminalWindow {
 public:
  // Starts the terminal with xterm's `options` ("-class", "Scratchpad": a window class of the
  // user's own) and gives its window the X server's input focus, as a window manager would;
  // `program` is what to run for xterm (a renamed copy of its own, ProgramFolder). Throws
  // std::runtime_error when it does not come up.
  explicit XTermTerminal(const std::vector<std::string>& options = {},
                         const std::string& program = "xterm");
};

}  // namespace platform::desktop::testing
