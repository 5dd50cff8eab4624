#include "engine/foundation/log_console.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <system_error>

namespace corvane {

void LogConsole::write(AppLogger::Level level, std::string_view category,
                       std::string_view message) {
  const std::lock_guard lock(mutex_);
  const std::string line =
      AppLogger::standardErrorLine(level, category, message, std::chrono::system_clock::now());
  if (const int error = AppLogger::writeToStandardError(line); error != 0) {
    std::printf("Fatal: Failed to write to standard error. Underlying error: %s\n",
                std::generic_category().message(error).c_str());
    std::fflush(stdout);
  }
}

}  // namespace corvane
