#include "platform/input/desktop_session.h"

#include <cstdlib>

namespace platform::input {
namespace {

bool isSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

DesktopSession DesktopSession::fromEnvironment() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  return DesktopSession{.waylandDisplay = isSet("WAYLAND_DISPLAY"),
                        .xDisplay = isSet("DISPLAY"),
                        .sessionType = type != nullptr ? type : ""};
}

}  // namespace platform::input
