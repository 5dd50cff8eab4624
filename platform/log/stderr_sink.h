#pragma once

#include <chrono>
#include <string>

#include "platform/log/log_record.h"

namespace platform::log {

// "2026-12-16 04:50:01.123 [app.sayl.Sayl:Dictation] notice: message", in local time, with a
// line feed at the end.
std::string stderrLine(const LogRecord& record, std::chrono::system_clock::time_point at);

// Writes the record's line to stderr in one write, so lines of several threads do not mix.
void writeToStderr(const LogRecord& record);

}  // namespace platform::log
