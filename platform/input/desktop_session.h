#pragma once

#include <string>

namespace platform::input {

// What kind of desktop session the process runs in, from the variables the session sets: a
// Wayland compositor sets WAYLAND_DISPLAY (and the login manager XDG_SESSION_TYPE=wayland); an X
// server, or XWayland beside a compositor, DISPLAY. GNOME and KDE Plasma on Wayland set both.
struct DesktopSession {
  bool waylandDisplay = false;
  bool xDisplay = false;
  std::string sessionType;

  // This process's own session.
  static DesktopSession fromEnvironment();

  // A Wayland compositor runs the session: its windows are not the X server's, even where
  // XWayland serves the X11 applications among them.
  bool isWayland() const { return waylandDisplay || sessionType == "wayland"; }

  friend bool operator==(const DesktopSession&, const DesktopSession&) = default;
};

}  // namespace platform::input
