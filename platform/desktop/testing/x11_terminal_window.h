#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/testing/raw_terminal_capture.h"

namespace platform::desktop::testing {

class ChildProcess;

// A terminal emulator's window on the current DISPLAY, whose shell records what it receives, with
// the X server's input focus given to it, as a window manager would.
class X11TerminalWindow : private RawTerminalCapture {
 public:
  // What it has received so far, and the wait for a text (see RawTerminalCapture).
  using RawTerminalCapture::text;
  using RawTerminalCapture::waitForText;

  ~X11TerminalWindow();
  X11TerminalWindow(const X11TerminalWindow&) = delete;
  X11TerminalWindow& operator=(const X11TerminalWindow&) = delete;

  pid_t pid() const;
  // Its top-level X window.
  std::uint64_t windowId() const { return windowId_; }

  // Takes its window's _NET_WM_PID away, as toolkits that never set it leave their windows.
  void forgetProcessId() const;

 protected:
  // Starts `emulator`, the terminal's command line up to and with the option that takes the
  // command to run ("-e"), which must tell its shell its window in WINDOWID. Throws
  // std::runtime_error, naming the terminal by `name`, when it does not come up.
  X11TerminalWindow(std::vector<std::string> emulator, const std::string& name);

 private:
  std::unique_ptr<ChildProcess> process_;
  std::uint64_t windowId_ = 0;
};

}  // namespace platform::desktop::testing
