#pragma once

#include <optional>
#include <string>

#include "platform/input/desktop_session.h"

namespace platform::desktop {

// The Qt platform plugin the application's windows must run on in `session`: "xcb" in a Wayland
// session that has XWayland, since the indicator's placement, stacking and click-through speak
// X11, whether or not Qt's Wayland plugin is installed; none where Qt's own choice serves (an X11
// session, a Wayland session without XWayland) or where the user named a plugin.
std::optional<std::string> qtPlatformForSession(const input::DesktopSession& session,
                                                bool userNamedPlatform);

// Applies qtPlatformForSession() to this process (QT_QPA_PLATFORM), before the application object
// is made, and says so in the log. True when it named the plugin itself.
bool chooseQtPlatform();

}  // namespace platform::desktop
