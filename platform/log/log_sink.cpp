#include "platform/log/log_sink.h"

#include <mutex>

#include "platform/log/journal_sink.h"
#include "platform/log/log_settings.h"
#include "platform/log/stderr_sink.h"

namespace platform::log {

namespace {

// Guards the installed sink and every call into it, so a sink being replaced is never called
// afterwards from another thread.
std::mutex& sinkMutex() {
  static std::mutex mutex;
  return mutex;
}

LogSink*& installedSink() {
  static LogSink* sink = nullptr;
  return sink;
}

}  // namespace

LogSink* exchangeLogSink(LogSink* sink) {
  const std::lock_guard lock(sinkMutex());
  LogSink* previous = installedSink();
  installedSink() = sink;
  return previous;
}

void dispatchLogRecord(const LogRecord& record) {
  {
    const std::lock_guard lock(sinkMutex());
    if (LogSink* sink = installedSink()) {
      sink->receive(record);
      return;
    }
  }
  sendToJournal(record);
  if (logSettings().mirrorToStderr) writeToStderr(record);
}

}  // namespace platform::log
