#pragma once

#include <memory>

#include "platform/desktop/accessibility.h"
#include "platform/desktop/alert_sound.h"
#include "platform/desktop/pasteboard.h"
#include "platform/desktop/sleep_wake.h"
#include "platform/desktop/workspace.h"

namespace platform::desktop {

// The desktop layer's parts for this session. The pasteboard needs a QGuiApplication; the
// sleep-and-wake notifier the system D-Bus (without it, it never announces anything and says so
// in a log line).
struct DesktopServices {
  std::unique_ptr<Workspace> workspace;
  std::unique_ptr<Pasteboard> pasteboard;
  // The primary selection (what X11 terminals paste with Shift+Insert): in a Wayland session
  // through the compositor's data control where it reaches it, which XWayland hands on to X11
  // windows, else through the X server (XWayland's there); none where neither has one to set.
  std::unique_ptr<Pasteboard> primarySelection;
  std::unique_ptr<Accessibility> accessibility;
  std::unique_ptr<SleepWakeNotifier> sleepWake;
  std::unique_ptr<AlertSound> alertSound;
  // Whether the workspace knows which window has the focus. An X11 desktop's does; in a Wayland
  // session XWayland's active window names only an X11 window with the focus and none while a
  // Wayland window has it, so the workspace there cannot tell a Wayland window with the focus
  // from none.
  bool workspaceKnowsFocus = false;
};

// On an X11 desktop the EWMH workspace and the X bell. In a Wayland session, or without an X
// server, a workspace that knows the X11 windows alone (pastes go to whichever window has the
// focus; a log line says so): XWayland's active window names an X11 window with the focus as on
// an X11 desktop, and where a Wayland window has it the workspace names its application if the
// compositor lists its windows; the alert is the X bell where an X server answers, else silent. The
// clipboard and the primary selection through the compositor's data control in a Wayland session
// that offers it, else through Qt; accessibility through AT-SPI, sleep and wake through logind
// everywhere.
DesktopServices makeDesktopServices();

}  // namespace platform::desktop
