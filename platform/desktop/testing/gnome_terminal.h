#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "platform/desktop/testing/raw_terminal_capture.h"

namespace platform::desktop::testing {

class ChildProcess;

// GNOME's terminal on the current DISPLAY (an X server, or XWayland beside a compositor, also where
// it could have run as a Wayland client), whose shell records what it receives. Its server is
// started here on this process's session bus (DBUS_SESSION_BUS_ADDRESS) with its settings kept in
// memory, and stopped by its pid, with every window it shows. Like every GTK application it asks a
// new clipboard owner for its TARGETS at once and keeps its paste key off while the clipboard holds
// no text; Ctrl+Shift+V pastes the clipboard, Ctrl+V reaches the shell as a control character.
class GnomeTerminal : private RawTerminalCapture {
 public:
  // What it has received so far, and the wait for a text (see RawTerminalCapture).
  using RawTerminalCapture::text;
  using RawTerminalCapture::waitForText;

  // Its X11 window class (the first of WM_CLASS's names).
  static constexpr const char* kWindowClass = "Gnome-terminal";

  // Whether gnome-terminal is installed.
  static bool available();

  // Starts the server and one window, and waits until its shell listens. Throws
  // std::runtime_error when it does not come up.
  GnomeTerminal();
  ~GnomeTerminal();
  GnomeTerminal(const GnomeTerminal&) = delete;
  GnomeTerminal& operator=(const GnomeTerminal&) = delete;

  // The process that owns its windows.
  pid_t pid() const;

 private:
  std::unique_ptr<ChildProcess> server_;
  std::unique_ptr<ChildProcess> window_;
};

}  // namespace platform::desktop::testing
