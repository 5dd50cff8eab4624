#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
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
  // The messages written so far, oldest first.
  std::vector<std::string> messages() const;

  // Whether a record written so far holds exactly `message`, and how many do.
  bool logged(std::string_view message) const { return timesLogged(message) > 0; }
  std::size_t timesLogged(std::string_view message) const;
  // Whether the message of a record written so far begins with `prefix`.
  bool loggedStartingWith(std::string_view prefix) const;

 private:
  LogSink* replaced_;
  mutable std::mutex mutex_;
  std::vector<LogRecord> records_;
};

}  // namespace platform::log
