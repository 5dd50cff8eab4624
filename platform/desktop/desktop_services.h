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
  std::unique_ptr<Accessibility> accessibility;
  std::unique_ptr<SleepWakeNotifier> sleepWake;
  std::unique_ptr<AlertSound> alertSound;
};

// On X11 the EWMH workspace and the X bell; without X11 a workspace that knows no windows and a
// silent alert (each says so in a debug log line). Clipboard through Qt, accessibility through
// AT-SPI, sleep and wake through logind on either.
DesktopServices makeDesktopServices();

}  // namespace platform::desktop
