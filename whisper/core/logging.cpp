#include "whisper/core/logging.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/log/logger.h"
#include "platform/text/number_text.h"

namespace ferrowind {

namespace {

const platform::log::Logger& ferrowindSystemLogger() {
  static const platform::log::Logger logger("app.sayl.ferrowind", "Ferrowind");
  return logger;
}

// printf's "%W.Pf", whatever the process's locale, with "nan" whatever the sign a division
// left on it.
std::string fixedTimingField(double value, int width, int precision) {
  if (std::isnan(value)) return std::string(width > 3 ? width - 3 : 0, ' ') + "nan";
  std::string field = platform::text::fixedPointText(value, precision);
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

std::uint64_t Logging::residentMebibytes(std::string_view procStatus) {
  constexpr std::string_view key = "VmRSS:";
  for (std::size_t start = 0; start < procStatus.size();) {
    std::size_t end = procStatus.find('\n', start);
    if (end == std::string_view::npos) end = procStatus.size();
    std::string_view line = procStatus.substr(start, end - start);
    start = end + 1;
    if (!line.starts_with(key)) continue;
    line.remove_prefix(key.size());
    const std::size_t digits = line.find_first_not_of(" \t");
    if (digits == std::string_view::npos) return 0;
    std::uint64_t kibibytes = 0;
    const auto [rest, error] =
        std::from_chars(line.data() + digits, line.data() + line.size(), kibibytes);
    if (error != std::errc() || std::string_view(rest, line.data() + line.size()) != " kB") {
      return 0;
    }
    return kibibytes >> 10;
  }
  return 0;
}

std::uint64_t Logging::currentMemoryUsage() {
  std::ifstream status("/proc/self/status");
  if (!status) return 0;
  std::ostringstream text;
  text << status.rdbuf();
  return residentMebibytes(text.str());
}

void Logging::logMemoryUsage(std::string_view label) {
  if (!isEnabled(LogLevel::debug)) return;
  debug(std::string(label) +
        " - Memory usage: " + platform::text::integerText(currentMemoryUsage()) + " MB");
}

std::string Logging::formatTiming(double seconds, double runs, double totalMilliseconds) {
  const double milliseconds = seconds * 1000;
  const double perRun = runs > 0 ? milliseconds / runs : 0;
  return fixedTimingField(milliseconds, 8, 2) + " ms / " + fixedTimingField(runs, 6, 0) +
         " runs (" + fixedTimingField(perRun, 8, 2) + " ms/run) " +
         fixedTimingField(milliseconds / totalMilliseconds * 100, 5, 2) + "%";
}

}  // namespace ferrowind
