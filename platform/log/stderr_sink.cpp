#include "platform/log/stderr_sink.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace platform::log {

std::string stderrLine(const LogRecord& record, std::chrono::system_clock::time_point at) {
  using namespace std::chrono;
  const auto sinceEpoch = at.time_since_epoch();
  const auto wholeSeconds = floor<seconds>(sinceEpoch);
  const auto milliseconds = duration_cast<std::chrono::milliseconds>(sinceEpoch - wholeSeconds);
  const std::time_t time = wholeSeconds.count();
  std::tm local{};
  localtime_r(&time, &local);

  char stamp[64];
  const std::size_t length = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  char fraction[8];
  std::snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>(milliseconds.count()));

  std::string line(stamp, length);
  line += fraction;
  line += " [" + record.subsystem + ":" + record.category + "] ";
  line += levelName(record.level);
  line += ": " + record.message + "\n";
  return line;
}

void writeToStderr(const LogRecord& record) {
  const std::string line = stderrLine(record, std::chrono::system_clock::now());
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t result = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
    if (result < 0 && errno == EINTR) continue;
    // A closed or broken stderr cannot be reported anywhere; the journal still has the record.
    if (result <= 0) return;
    written += static_cast<std::size_t>(result);
  }
}

}  // namespace platform::log
