#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/log/logger.h"

namespace corvane {

// The speech engine's logger: a small copyable value that files each message in the system log
// under its subsystem and category and, for warnings and worse, also writes one plain line to
// standard error so a command-line host sees them. One process-wide configuration decides what
// is logged at all and whether the standard-error copy is made.
//
// Messages are diagnostics and are filed as public text. Anything the user said or typed (a
// transcript, a vocabulary term) goes in a `Private` part, which reads "<private>" in the log and
// on standard error unless private logging is switched on (SAYL_LOG_PRIVATE=1).
class AppLogger {
 public:
  enum class Level : int { debug = 0, info = 1, notice = 2, warning = 3, error = 4, fault = 5 };

  // The process-wide switches; a host may change them at any time.
  struct Configuration {
    Level minimumLevel = Level::debug;
    bool mirrorsToConsole = true;

    bool operator==(const Configuration&) const = default;
  };

  // User text inside a message, redacted unless private logging is on.
  struct Private {
    std::string_view text;
  };

  // The default subsystem as it is when the logger is made; a later change does not affect it.
  explicit AppLogger(std::string category);
  AppLogger(std::string subsystem, std::string category);

  const std::string& subsystem() const { return subsystem_; }
  const std::string& category() const { return category_; }
  const platform::log::Logger& osLogger() const { return osLogger_; }

  // Never throws.
  void log(Level level, std::string_view message) const;
  // `message` followed directly by the private text.
  void log(Level level, std::string_view message, Private detail) const;

  void debug(std::string_view message) const { log(Level::debug, message); }
  void info(std::string_view message) const { log(Level::info, message); }
  void notice(std::string_view message) const { log(Level::notice, message); }
  void warning(std::string_view message) const { log(Level::warning, message); }
  void error(std::string_view message) const { log(Level::error, message); }
  void fault(std::string_view message) const { log(Level::fault, message); }
  void debug(std::string_view message, Private detail) const { log(Level::debug, message, detail); }
  void info(std::string_view message, Private detail) const { log(Level::info, message, detail); }
  void warning(std::string_view message, Private detail) const {
    log(Level::warning, message, detail);
  }
  void error(std::string_view message, Private detail) const { log(Level::error, message, detail); }

  static std::string defaultSubsystem();
  static void setDefaultSubsystem(std::string subsystem);

  static Level minimumLevel();
  static void setMinimumLevel(Level level);
  static bool mirrorsToConsole();
  static void setMirrorsToConsole(bool mirrors);
  static Configuration configuration();
  // Reads the configuration, lets `change` edit the copy and stores it back.
  static void modifyConfiguration(const std::function<void(Configuration&)>& change);

  // Writes "[HH:mm:ss.SSS] [WORD] [Corvane.<category>] <message>\n" in one write.
  static void mirrorToStandardError(Level level, std::string_view category,
                                    std::string_view message);
  // Writes `bytes` to standard error, going on after short and interrupted writes: a line fits
  // one write, so lines of several threads do not mix. The errno of a failed write, or 0.
  static int writeToStandardError(std::string_view bytes);
  // The line mirrorToStandardError writes, in the local time zone.
  static std::string standardErrorLine(Level level, std::string_view category,
                                       std::string_view message,
                                       std::chrono::system_clock::time_point at);

 private:
  void write(Level level, std::string_view message,
             std::optional<std::string_view> privateText) const;

  std::string subsystem_;
  std::string category_;
  platform::log::Logger osLogger_;
};

// The level with this raw value (0 to 5), or none.
std::optional<AppLogger::Level> appLoggerLevelFromRawValue(int rawValue);
// "DEBUG", "INFO", "NOTICE", "WARN", "ERROR", "FAULT".
std::string_view levelWord(AppLogger::Level level);

}  // namespace corvane
