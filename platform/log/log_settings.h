#pragma once

#include <functional>

#include "platform/log/log_level.h"

namespace platform::log {

// How the process logs. Read from the environment at first use; code may change it at any time,
// from any thread.
struct LogSettings {
  Level minimumLevel = Level::info;
  bool mirrorToStderr = false;
  // Shows values marked private instead of "<private>".
  bool privateLogging = false;

  bool operator==(const LogSettings&) const = default;
};

// Looks up an environment variable; nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// SAYL_LOG_LEVEL names the minimum level (debug, info, notice, error or fault; info otherwise).
// SAYL_LOG_STDERR=1 mirrors to stderr and SAYL_LOG_STDERR=0 does not; unset, the mirror is on
// when stderr is a terminal. SAYL_LOG_PRIVATE=1 switches private logging on.
LogSettings settingsFromEnvironment(const EnvironmentLookup& lookup, bool stderrIsTerminal);

LogSettings logSettings();
void setLogSettings(const LogSettings& settings);

// True when a message at `level` is written; callers check it before formatting anything.
bool isLevelEnabled(Level level);

}  // namespace platform::log
