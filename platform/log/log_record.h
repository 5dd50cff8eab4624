#pragma once

#include <string>

#include "platform/log/log_level.h"

namespace platform::log {

// One formatted message on its way to the sinks.
struct LogRecord {
  Level level = Level::notice;
  std::string subsystem;
  std::string category;
  std::string message;

  bool operator==(const LogRecord&) const = default;
};

}  // namespace platform::log
