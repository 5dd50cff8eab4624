#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop/pseudo_terminal.h"
#include "platform/desktop/running_application.h"

namespace platform::desktop {

// The desktop's applications: which one is in front and bringing one to the front again; and
// the file manager, to show a file.
class Workspace {
 public:
  virtual ~Workspace() = default;

  // The application whose window has the focus; none when no application window has it.
  virtual std::optional<RunningApplication> frontmostApplication() = 0;

  // Whether any window has the focus, including one whose process the desktop cannot name (a
  // window that never set its process id), which frontmostApplication() leaves out.
  virtual bool hasFocusedWindow() = 0;

  // Whether a window of the X server has the focus: on an X11 desktop any focused window; in a
  // Wayland session an X11 window (XWayland's active window), none while a Wayland window has it.
  // Keys sent through the X server reach no other.
  virtual bool hasFocusedX11Window() { return false; }

  // The names the application whose window has the focus goes by, the most telling first: on X11
  // its window's class and instance (WM_CLASS), also for a window that never named its process,
  // then the program its window's process runs and the name that process was started by, where
  // the process is one of this machine's; in a
  // Wayland session its application id, where the compositor lists its windows (it names no
  // process). Empty when the desktop cannot name it.
  virtual std::vector<std::string> focusedApplicationIdentifiers() {
    std::optional<RunningApplication> front = frontmostApplication();
    if (!front) return {};
    return {std::move(front->identifier)};
  }

  // What the system shows of the pseudo-terminals the focused window's process holds (a terminal
  // emulator holds one's master for each shell it runs, whatever it is called): on X11 where the
  // window names its process and the process is one of this machine's. A Wayland window's cannot
  // be seen, since no compositor names its process, and neither can a window's that names none or
  // whose client runs on another machine.
  virtual PseudoTerminalMaster focusedWindowPseudoTerminal() {
    return PseudoTerminalMaster::unseen;
  }

  // The running application with that process id; none when no such process is alive (a
  // process that has exited, also one not yet reaped, counts as gone).
  virtual std::optional<RunningApplication> runningApplication(std::int32_t pid) = 0;

  // Asks the desktop to bring the application's window to the front and give it the focus.
  // False when the request cannot be made (the process has no window); the switch itself
  // happens later, so callers watch frontmostApplication().
  virtual bool activate(std::int32_t pid) = 0;

  // Shows the file (an absolute path) in the file manager, selected where the file manager can
  // do that, else its folder. Returns at once; `failed` runs later when nothing could show it.
  virtual void revealFile(const std::string& path, std::function<void()> failed) = 0;
};

}  // namespace platform::desktop
