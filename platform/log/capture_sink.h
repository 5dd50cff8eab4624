#pragma once

#include <mutex>
#include <vector>

#include "platform/log/log_sink.h"

namespace platform::log {

// For tests: while alive, every record the loggers write lands here instead of the journal and
// stderr; the sink it replaced comes back when it goes. Nest them only in stack order.
class ScopedCaptureSink final : public LogSink {
 public:
  ScopedCaptureSink();
  ~ScopedCaptureSink() override;
  ScopedCaptureSink(const ScopedCaptureSink&) = delete;
  ScopedCaptureSink& operator=(const ScopedCaptureSink&) = delete;

  void receive(const LogRecord& record) override;

  // What was written so far, oldest first.
  std::vector<LogRecord> records() const;

 private:
  LogSink* replaced_;
  mutable std::mutex mutex_;
  std::vector<LogRecord> records_;
};

}  // namespace platform::log
