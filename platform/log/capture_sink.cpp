#include "platform/log/capture_sink.h"

namespace platform::log {

ScopedCaptureSink::ScopedCaptureSink() : replaced_(exchangeLogSink(this)) {}

ScopedCaptureSink::~ScopedCaptureSink() { exchangeLogSink(replaced_); }

void ScopedCaptureSink::receive(const LogRecord& record) {
  const std::lock_guard lock(mutex_);
  records_.push_back(record);
}

std::vector<LogRecord> ScopedCaptureSink::records() const {
  const std::lock_guard lock(mutex_);
  return records_;
}

}  // namespace platform::log
