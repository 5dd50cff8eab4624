#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "platform/log/log_argument.h"
#include "platform/log/log_level.h"
#include "platform/log/log_settings.h"

namespace platform::log {

// Writes a component's messages under its subsystem and category. Formats are printf-style with
// privacy annotations (see formatLogMessage); nothing is formatted below the minimum level.
class Logger {
 public:
  Logger(std::string subsystem, std::string category);

  const std::string& subsystem() const { return subsystem_; }
  const std::string& category() const { return category_; }

  template <typename... Args>
  void log(Level level, std::string_view format, const Args&... args) const {
    if (!isLevelEnabled(level)) return;
    const std::array<LogArgument, sizeof...(Args)> arguments{LogArgument(args)...};
    write(level, format, arguments);
  }

  template <typename... Args>
  void debug(std::string_view format, const Args&... args) const {
    log(Level::debug, format, args...);
  }
  template <typename... Args>
  void info(std::string_view format, const Args&... args) const {
    log(Level::info, format, args...);
  }
  template <typename... Args>
  void notice(std::string_view format, const Args&... args) const {
    log(Level::notice, format, args...);
  }
  template <typename... Args>
  void error(std::string_view format, const Args&... args) const {
    log(Level::error, format, args...);
  }
  template <typename... Args>
  void fault(std::string_view format, const Args&... args) const {
    log(Level::fault, format, args...);
  }

 private:
  void write(Level level, std::string_view format, std::span<const LogArgument> arguments) const;

  std::string subsystem_;
  std::string category_;
};

}  // namespace platform::log
