#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/desktop/testing/compositor_folder.h"

namespace platform::desktop::testing {

class ChildProcess;

// A private Wayland session for one test process: sway, headless, with XWayland, as the desktop
// most Linux users have. Sway refuses to run as root, so a test running as root runs it as the
// unprivileged "nobody", in a folder of its own under /tmp (its runtime folder, home and
// configuration), and lets the test's own user reach XWayland. Stopped by its pid on
// destruction, its folder with it.
class SwaySession {
 public:
  // Whether sway and XWayland are installed (and xhost, for a test that runs as root).
  static bool available();

  // Starts the compositor and waits until it and XWayland take clients. Throws
  // std::runtime_error when it cannot start.
  SwaySession();
  ~SwaySession();
  SwaySession(const SwaySession&) = delete;
  SwaySession& operator=(const SwaySession&) = delete;

  // For WAYLAND_DISPLAY ("wayland-1"), DISPLAY (":N", XWayland's) and XDG_RUNTIME_DIR.
  const std::string& waylandDisplay() const { return waylandDisplay_; }
  const std::string& xDisplay() const { return xDisplay_; }
  const std::filesystem::path& runtimeFolder() const { return folder_.runtime(); }

  // Runs a sway command ("[app_id=foot] focus"); true when sway carried it out.
  bool command(const std::string& command) const;

  // The focused window's Wayland application id, or its X11 class for an XWayland window;
  // empty while no window has the focus.
  std::string focusedWindow() const;

  // What a Wayland-native application reads from the clipboard (wl-paste), while the calling
  // thread's Qt event loop serves a clipboard this process may own; none when it offers no text.
  std::optional<std::string> clipboardText() const;
  // The same of the primary selection (wl-paste --primary).
  std::optional<std::string> primarySelectionText() const;

 private:
  CompositorFolder folder_;
  std::unique_ptr<ChildProcess> process_;
  std::string waylandDisplay_;
  std::string xDisplay_;
};

}  // namespace platform::desktop::testing
