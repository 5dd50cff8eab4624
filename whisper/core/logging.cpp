#include "whisper/core/logging.h"

#include <charconv>

#include "platform/log/logger.h"

namespace ferrowind {

namespace {

const platform::log::Logger& ferrowindSystemLogger() {
  static const platform::log::Logger logger("app.sayl.ferrowind", "Ferrowind");
  return logger;
}

// printf's "%W.Pf", whatever the process's locale.
std::string fixedTimingField(double value, int width, int precision) {
  char digits[400];
  const auto end =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, precision).ptr;
  std::string field(digits, end);
  if (static_cast<int>(field.size()) < width) field.insert(0, width - field.size(), ' ');
  return field;
}

}  // namespace

Logging& Logging::shared() {
  static Logging instance;
  return instance;
}

void Logging::setLoggingCallback(Callback callback) {
  auto installed = callback ? std::make_shared<const Callback>(std::move(callback)) : nullptr;
  const std::lock_guard lock(callbackMutex_);
  callback_ = std::move(installed);
}

void Logging::log(LogLevel level, const std::string& message, Privacy privacy) {
  std::shared_ptr<const Callback> callback;
  {
    const std::lock_guard lock(callbackMutex_);
    callback = callback_;
  }
  if (callback) {
    (*callback)(message);
    return;
  }
  const std::string_view format = privacy == Privacy::publicText ? "%{public}s" : "%{private}s";
  switch (level) {
    case LogLevel::debug:
      ferrowindSystemLogger().debug(format, message);
      break;
    case LogLevel::info:
      ferrowindSystemLogger().info(format, message);
      break;
    case LogLevel::error:
    case LogLevel::none:
      ferrowindSystemLogger().error(format, message);
      break;
  }
}

std::string Logging::formatTiming(double seconds, double runs, double totalMilliseconds) {
  const double milliseconds = seconds * 1000;
  const double perRun = runs > 0 ? milliseconds / runs : 0;
  return fixedTimingField(milliseconds, 8, 2) + " ms / " + fixedTimingField(runs, 6, 0) +
         " runs (" + fixedTimingField(perRun, 8, 2) + " ms/run) " +
         fixedTimingField(milliseconds / totalMilliseconds * 100, 5, 2) + "%";
}

}  // namespace ferrowind
