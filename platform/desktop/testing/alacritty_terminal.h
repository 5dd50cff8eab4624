#pragma once

#include <string>
#include <vector>

#include "platform/desktop/testing/x11_terminal_window.h"

namespace platform::desktop::testing {

// Alacritty on the current DISPLAY with its defaults, whose shell records what it receives.
// Ctrl+Shift+V pastes the clipboard there; Ctrl+V reaches the shell as a control character.
class AlacrittyTerminal : public X11TerminalWindow {
 public:
  // Whether alacritty is installed.
  static bool available();

  // Starts the terminal with alacritty's `options` ("--class", "dropdown,Dropdown": a window
  // class of the user's own) and gives its window the input focus. Throws std::runtime_error
  // when it does not come up.
  explicit AlacrittyTerminal(const std::vector<std::string>& options = {});
};

}  // namespace platform::desktop::testing
