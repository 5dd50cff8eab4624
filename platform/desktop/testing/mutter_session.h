#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/desktop/testing/compositor_folder.h"

namespace platform::desktop::testing {

class ChildProcess;

// A private GNOME session for one test process: GNOME's compositor, mutter, headless as a Wayland
// display server with XWayland, on the session bus this process names (DBUS_SESSION_BUS_ADDRESS),
// in a folder of its own under /tmp (its runtime folder and home), with its settings in memory.
// It offers neither a virtual keyboard nor data control of the clipboard, so keys sent through
// XWayland reach its X11 windows alone. X clients need the XAUTHORITY it writes. Stopped by its
// pid on destruction, its folder with it.
class MutterSession {
 public:
  // Whether mutter, XWayland and setpriv are installed.
  static bool available();

  // Starts the compositor and waits until it and XWayland take clients. Throws
  // std::runtime_error, saying why, when it cannot start or stops before it is ready.
  MutterSession();
  ~MutterSession();
  MutterSession(const MutterSession&) = delete;
  MutterSession& operator=(const MutterSession&) = delete;

  // For WAYLAND_DISPLAY, DISPLAY (":N", XWayland's), XAUTHORITY and XDG_RUNTIME_DIR.
  const std::string& waylandDisplay() const { return waylandDisplay_; }
  const std::string& xDisplay() const { return xDisplay_; }
  const std::string& xAuthority() const { return xAuthority_; }
  const std::filesystem::path& runtimeFolder() const { return folder_.runtime(); }

 private:
  CompositorFolder folder_;
  std::unique_ptr<ChildProcess> process_;
  std::string waylandDisplay_;
  std::string xDisplay_;
  std::string xAuthority_;
};

}  // namespace platform::desktop::testing
