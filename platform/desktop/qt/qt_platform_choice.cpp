#include "platform/desktop/qt/qt_platform_choice.h"

#include <cstdlib>

#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace platform::desktop {
namespace {

const log::Logger& qtPlatformLogger() {
  static const log::Logger instance(std::string(log::kAppSubsystem), "Desktop");
  return instance;
}

}  // namespace

std::optional<std::string> qtPlatformForSession(const input::DesktopSession& session,
                                                bool userNamedPlatform) {
  if (userNamedPlatform || !session.isWayland() || !session.xDisplay) return std::nullopt;
  return "xcb";
}

bool chooseQtPlatform() {
  const char* named = std::getenv("QT_QPA_PLATFORM");
  const std::optional<std::string> platform = qtPlatformForSession(
      input::DesktopSession::fromEnvironment(), named != nullptr && *named != '\0');
  if (!platform) return false;
  setenv("QT_QPA_PLATFORM", platform->c_str(), 1);
  qtPlatformLogger().info("Wayland session: the windows run through XWayland (%{public}s)",
                          *platform);
  return true;
}

}  // namespace platform::desktop
