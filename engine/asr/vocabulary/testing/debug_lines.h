#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/log/capture_sink.h"
#include "platform/log/log_settings.h"

namespace corvane::testing {

// For tests of diagnostics: while alive, debug-level records are written and captured instead of
// reaching the journal; the settings before it come back when it goes.
class DebugLines {
 public:
  DebugLines() : saved_(platform::log::logSettings()) {
    platform::log::setLogSettings({platform::log::Level::debug, false, false});
  }
  ~DebugLines() { platform::log::setLogSettings(saved_); }
  DebugLines(const DebugLines&) = delete;
  DebugLines& operator=(const DebugLines&) = delete;

  // The messages of one category, oldest first.
  std::vector<std::string> of(std::string_view category) const {
    std::vector<std::string> lines;
    for (const auto& record : capture_.records()) {
      if (record.category == category) lines.push_back(record.message);
    }
    return lines;
  }

 private:
  platform::log::LogSettings saved_;
  platform::log::ScopedCaptureSink capture_;
};

}  // namespace corvane::testing
