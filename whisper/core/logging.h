#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>

namespace ferrowind {

// The one logger of the Whisper engine and its core package. Lines below the process-wide level
// are dropped before they are formatted; a line that passes goes to the callback when one is
// installed, otherwise to the system log under the category "Ferrowind". Lines that carry what
// the user said (transcript text) are written private, so the system log redacts them.
class Logging {
 public:
  enum class LogLevel { debug = 1, info = 2, error = 3, none = 4 };
  enum class Privacy { publicText, privateText };
  using Callback = std::function<void(const std::string&)>;

  // How the items of one message are joined. A log entry is a line of its own, so the
  // terminator, which ends a line printed to a terminal, is not part of the message.
  struct LineFormat {
    std::string_view separator = " ";
    std::string_view terminator = "\n";
  };

  static Logging& shared();

  LogLevel logLevel() const { return logLevel_.load(std::memory_order_relaxed); }
  void setLogLevel(LogLevel level) { logLevel_.store(level, std::memory_order_relaxed); }
  void setLoggingCallback(Callback callback);

  // Writes the message at `level` without the level filter.
  void log(LogLevel level, const std::string& message, Privacy privacy = Privacy::publicText);
  // The items joined as `format` says, at `level`, without the level filter.
  template <typename... Items>
  void log(LogLevel level, const LineFormat& format, const Items&... items) {
    log(level, joined(format, items...));
  }

  // Each writes its items joined by single spaces, or as a leading LineFormat says.
  template <typename... Items>
  static void debug(const Items&... items) {
    writeIfEnabled(LogLevel::debug, Privacy::publicText, items...);
  }
  template <typename... Items>
  static void info(const Items&... items) {
    writeIfEnabled(LogLevel::info, Privacy::publicText, items...);
  }
  template <typename... Items>
  static void error(const Items&... items) {
    writeIfEnabled(LogLevel::error, Privacy::publicText, items...);
  }
  // The same for lines holding transcript text.
  template <typename... Items>
  static void debugPrivate(const Items&... items) {
    writeIfEnabled(LogLevel::debug, Privacy::privateText, items...);
  }

  static bool isEnabled(LogLevel level) {
    const LogLevel current = shared().logLevel();
    return current != LogLevel::none && level >= current;
  }

  // "%8.2f ms / %6.0f runs (%8.2f ms/run) %5.2f%%" of a stage's time, runs and the total.
  static std::string formatTiming(double seconds, double runs, double totalMilliseconds);

  // The process's resident memory in whole MiB, from /proc/self/status; 0 when it cannot be
  // read.
  static std::uint64_t currentMemoryUsage();
  // The resident MiB that the text of a /proc/<pid>/status file gives; 0 without a VmRSS line.
  static std::uint64_t residentMebibytes(std::string_view procStatus);
  // A debug line: `label` + " - Memory usage: " + currentMemoryUsage() + " MB".
  static void logMemoryUsage(std::string_view label);

 private:
  Logging() = default;

  template <typename... Items>
  static std::string joined(const LineFormat& format, const Items&... items) {
    std::ostringstream line;
    line.imbue(std::locale::classic());
    bool first = true;
    ((line << (first ? std::string_view() : format.separator) << items, first = false), ...);
    return line.str();
  }
  template <typename... Items>
  static void writeIfEnabled(LogLevel level, Privacy privacy, const Items&... items) {
    if (!isEnabled(level)) return;
    shared().log(level, joined(LineFormat{}, items...), privacy);
  }
  template <typename... Items>
  static void writeIfEnabled(LogLevel level, Privacy privacy, const LineFormat& format,
                             const Items&... items) {
    if (!isEnabled(level)) return;
    shared().log(level, joined(format, items...), privacy);
  }

  std::atomic<LogLevel> logLevel_{LogLevel::none};
  std::mutex callbackMutex_;
  std::shared_ptr<const Callback> callback_;
};

}  // namespace ferrowind
