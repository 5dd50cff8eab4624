#include "engine/foundation/app_logger.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/log/log_settings.h"

namespace corvane {

namespace {

// Lives for the whole process so loggers used during static destruction still work.
struct ConfigurationBox {
  std::mutex lock;
  AppLogger::Configuration configuration;
};

ConfigurationBox& configurationBox() {
  static ConfigurationBox* box = new ConfigurationBox();
  return *box;
}

struct DefaultSubsystem {
  std::mutex lock;
  std::string value = "com.corvane.engine";
};

DefaultSubsystem& defaultSubsystemBox() {
  static DefaultSubsystem* box = new DefaultSubsystem();
  return *box;
}

platform::log::Level unifiedLogType(AppLogger::Level level) {
  switch (level) {
    case AppLogger::Level::debug:
      return platform::log::Level::debug;
    case AppLogger::Level::info:
      return platform::log::Level::info;
    case AppLogger::Level::notice:
      return platform::log::Level::notice;
    case AppLogger::Level::warning:
    case AppLogger::Level::error:
      return platform::log::Level::error;
    case AppLogger::Level::fault:
      return platform::log::Level::fault;
  }
  return platform::log::Level::notice;
}

bool mirrored(AppLogger::Level level) { return level >= AppLogger::Level::warning; }

std::string_view visiblePrivateText(std::string_view text) {
  return platform::log::logSettings().privateLogging ? text : std::string_view("<private>");
}

}  // namespace

std::optional<AppLogger::Level> appLoggerLevelFromRawValue(int rawValue) {
  if (rawValue < 0 || rawValue > 5) return std::nullopt;
  return static_cast<AppLogger::Level>(rawValue);
}

std::string_view levelWord(AppLogger::Level level) {
  switch (level) {
    case AppLogger::Level::debug:
      return "DEBUG";
    case AppLogger::Level::info:
      return "INFO";
    case AppLogger::Level::notice:
      return "NOTICE";
    case AppLogger::Level::warning:
      return "WARN";
    case AppLogger::Level::error:
      return "ERROR";
    case AppLogger::Level::fault:
      return "FAULT";
  }
  return "NOTICE";
}

AppLogger::AppLogger(std::string category) : AppLogger(defaultSubsystem(), std::move(category)) {}

AppLogger::AppLogger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)),
      category_(std::move(category)),
      osLogger_(subsystem_, category_) {}

void AppLogger::log(Level level, std::string_view message) const {
  write(level, message, std::nullopt);
}

void AppLogger::log(Level level, std::string_view message, Private detail) const {
  write(level, message, detail.text);
}

void AppLogger::write(Level level, std::string_view message,
                      std::optional<std::string_view> privateText) const {
  const Configuration current = configuration();
  if (level < current.minimumLevel) return;
  try {
    const platform::log::Level type = unifiedLogType(level);
    if (platform::log::isLevelEnabled(type)) {
      if (privateText) {
        osLogger_.log(type, "%{public}s%{private}s", message, *privateText);
      } else {
        osLogger_.log(type, "%{public}s", message);
      }
    }
    if (mirrored(level) && current.mirrorsToConsole) {
      if (privateText) {
        std::string line(message);
        line += visiblePrivateText(*privateText);
        mirrorToStandardError(level, category_, line);
      } else {
        mirrorToStandardError(level, category_, message);
      }
    }
  } catch (const std::exception&) {
    // Logging never fails its caller; a message that cannot be built is dropped.
  }
}

std::string AppLogger::defaultSubsystem() {
  DefaultSubsystem& box = defaultSubsystemBox();
  std::lock_guard lock(box.lock);
  return box.value;
}

void AppLogger::setDefaultSubsystem(std::string subsystem) {
  DefaultSubsystem& box = defaultSubsystemBox();
  std::lock_guard lock(box.lock);
  box.value = std::move(subsystem);
}

AppLogger::Level AppLogger::minimumLevel() { return configuration().minimumLevel; }

void AppLogger::setMinimumLevel(Level level) {
  ConfigurationBox& box = configurationBox();
  std::lock_guard lock(box.lock);
  box.configuration.minimumLevel = level;
}

bool AppLogger::mirrorsToConsole() { return configuration().mirrorsToConsole; }

void AppLogger::setMirrorsToConsole(bool mirrors) {
  ConfigurationBox& box = configurationBox();
  std::lock_guard lock(box.lock);
  box.configuration.mirrorsToConsole = mirrors;
}

AppLogger::Configuration AppLogger::configuration() {
  ConfigurationBox& box = configurationBox();
  std::lock_guard lock(box.lock);
  return box.configuration;
}

void AppLogger::modifyConfiguration(const std::function<void(Configuration&)>& change) {
  Configuration copy = configuration();
  change(copy);
  ConfigurationBox& box = configurationBox();
  std::lock_guard lock(box.lock);
  box.configuration = copy;
}

int AppLogger::writeToStandardError(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

void AppLogger::mirrorToStandardError(Level level, std::string_view category,
                                      std::string_view message) {
  const int error = writeToStandardError(
      standardErrorLine(level, category, message, std::chrono::system_clock::now()));
  if (error != 0) {
    std::printf("Failed to write to stderr: %s\n", std::generic_category().message(error).c_str());
    std::fflush(stdout);
  }
}

std::string AppLogger::standardErrorLine(Level level, std::string_view category,
                                         std::string_view message,
                                         std::chrono::system_clock::time_point at) {
  const auto sinceEpoch = at.time_since_epoch();
  const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - seconds).count();
  const std::time_t time = static_cast<std::time_t>(seconds.count());
  std::tm local{};
  localtime_r(&time, &local);
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                local.tm_sec, static_cast<int>(milliseconds));

  std::string line;
  line.reserve(message.size() + category.size() + 40);
  line += '[';
  line += stamp;
  line += "] [";
  line += levelWord(level);
  line += "] [Corvane.";
  line += category;
  line += "] ";
  line += message;
  line += '\n';
  return line;
}

}  // namespace corvane
