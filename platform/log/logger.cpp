#include "platform/log/logger.h"

#include <utility>

#include "platform/log/log_format.h"
#include "platform/log/log_sink.h"

namespace platform::log {

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

void Logger::write(Level level, std::string_view format,
                   std::span<const LogArgument> arguments) const {
  const Redaction redaction =
      logSettings().privateLogging ? Redaction::revealPrivate : Redaction::redactPrivate;
  dispatchLogRecord(
      LogRecord{level, subsystem_, category_, formatLogMessage(format, arguments, redaction)});
}

}  // namespace platform::log
