#include "platform/log/log_settings.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string_view>

namespace platform::log {

namespace {

class SharedSettings {
 public:
  SharedSettings() {
    store(settingsFromEnvironment([](const char* name) { return std::getenv(name); },
                                  isatty(STDERR_FILENO) == 1));
  }

  LogSettings load() const {
    return LogSettings{minimumLevel_.load(std::memory_order_relaxed),
                       mirrorToStderr_.load(std::memory_order_relaxed),
                       privateLogging_.load(std::memory_order_relaxed)};
  }

  void store(const LogSettings& settings) {
    minimumLevel_.store(settings.minimumLevel, std::memory_order_relaxed);
    mirrorToStderr_.store(settings.mirrorToStderr, std::memory_order_relaxed);
    privateLogging_.store(settings.privateLogging, std::memory_order_relaxed);
  }

  Level minimumLevel() const { return minimumLevel_.load(std::memory_order_relaxed); }

 private:
  std::atomic<Level> minimumLevel_{Level::info};
  std::atomic<bool> mirrorToStderr_{false};
  std::atomic<bool> privateLogging_{false};
};

SharedSettings& shared() {
  static SharedSettings settings;
  return settings;
}

}  // namespace

LogSettings settingsFromEnvironment(const EnvironmentLookup& lookup, bool stderrIsTerminal) {
  const auto variable = [&](const char* name) -> std::string_view {
    const char* value = lookup(name);
    return value == nullptr ? std::string_view() : std::string_view(value);
  };

  LogSettings settings;
  settings.minimumLevel = parseLevel(variable("SAYL_LOG_LEVEL")).value_or(Level::info);
  const std::string_view mirror = variable("SAYL_LOG_STDERR");
  settings.mirrorToStderr = mirror == "1" || (mirror != "0" && stderrIsTerminal);
  settings.privateLogging = variable("SAYL_LOG_PRIVATE") == "1";
  return settings;
}

LogSettings logSettings() { return shared().load(); }

void setLogSettings(const LogSettings& settings) { shared().store(settings); }

bool isLevelEnabled(Level level) { return level >= shared().minimumLevel(); }

}  // namespace platform::log
