#pragma once

#include "platform/log/log_record.h"

namespace platform::log {

// Receives records in place of the system's sinks, for tests that look at what was logged.
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void receive(const LogRecord& record) = 0;
};

// Installs `sink` (nullptr: none) in place of the system's sinks and returns the one it
// replaces. Once this returns, the replaced sink receives nothing more.
LogSink* exchangeLogSink(LogSink* sink);

// Hands `record` to the installed sink when there is one; otherwise sends it to the journal and,
// when the settings ask for it, mirrors it to stderr.
void dispatchLogRecord(const LogRecord& record);

}  // namespace platform::log
