#pragma once

#include <mutex>
#include <string_view>

#include "engine/foundation/app_logger.h"

namespace corvane {

// Writes lines to standard error in the form the engine's loggers mirror warnings in
// ("[14:03:07.042] [WARN] [Corvane.AsrManager] Model not loaded"), one call at a time. It is for
// a host that puts its own lines beside the engine's; the engine's loggers do not use it.
class LogConsole {
 public:
  // One line in one write. A failed write is not passed on: it is said on standard output.
  void write(AppLogger::Level level, std::string_view category, std::string_view message);

 private:
  std::mutex mutex_;
};

}  // namespace corvane
