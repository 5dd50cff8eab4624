#include "platform/log/capture_sink.h"

#include <algorithm>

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

std::vector<std::string> ScopedCaptureSink::messages() const {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> messages;
  messages.reserve(records_.size());
  for (const LogRecord& record : records_) messages.push_back(record.message);
  return messages;
}

std::size_t ScopedCaptureSink::timesLogged(std::string_view message) const {
  const std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(records_.begin(), records_.end(),
                    [message](const LogRecord& record) { return record.message == message; }));
}

bool ScopedCaptureSink::loggedStartingWith(std::string_view prefix) const {
  const std::lock_guard lock(mutex_);
  return std::any_of(records_.begin(), records_.end(), [prefix](const LogRecord& record) {
    return record.message.starts_with(prefix);
  });
}

}  // namespace platform::log
