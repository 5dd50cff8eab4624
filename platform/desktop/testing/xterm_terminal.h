#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/desktop/testing/raw_terminal_capture.h"

namespace platform::desktop::testing {

class ChildProcess;

// An X11 terminal: xterm on the current DISPLAY with its default translations, whose shell
// records what it receives. Shift+Insert pastes the primary selection there; Ctrl+V reaches the
// shell as a control character, and no key pastes the clipboard.
class XTermTerminal : private RawTerminalCapture {
 public:
  // What it has received so far, and the wait for a text (see RawTerminalCapture).
  using RawTerminalCapture::text;
  using RawTerminalCapture::waitForText;

  // Starts the terminal and gives its window the X server's input focus, as a window manager
  // would. Throws std::runtime_error when it does not come up.
  XTermTerminal();
  ~XTermTerminal();
  XTermTerminal(const XTermTerminal&) = delete;
  XTermTerminal& operator=(const XTermTerminal&) = delete;

  pid_t pid() const;
  // Its top-level X window.
  std::uint64_t windowId() const { return windowId_; }

 private:
  std::unique_ptr<ChildProcess> process_;
  std::uint64_t windowId_ = 0;
};

}  // namespace platform::desktop::testing
