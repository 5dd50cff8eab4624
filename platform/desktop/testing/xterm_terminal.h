#pragma once

#include <gtest/gtest.h>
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
class XTermTerminal {
 public:
  // Starts the terminal and gives its window the X server's input focus, as a window manager
  // would. Throws std::runtime_error when it does not come up.
  XTermTerminal();
  ~XTermTerminal();
  XTermTerminal(const XTermTerminal&) = delete;
  XTermTerminal& operator=(const XTermTerminal&) = delete;

  pid_t pid() const;

  // What it has received so far.
  std::string text() const { return capture_.text(); }

  // Runs the calling thread's Qt event loop (so a selection this process owns is served) until
  // the text equals `expected`; fails, naming the text, only at the event limit.
  ::testing::AssertionResult waitForText(const std::string& expected) const {
    return capture_.waitForText(expected);
  }

 private:
  RawTerminalCapture capture_;
  std::unique_ptr<ChildProcess> process_;
  std::uint64_t windowId_ = 0;
};

}  // namespace platform::desktop::testing
