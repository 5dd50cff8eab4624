#pragma once

#include <cstdint>

namespace corvane {

struct DownloadConfig {
  double timeout = 1800;                 // seconds per file request
  std::int64_t minStallBytes = 1048576;  // per stall window; 0 or less: no watchdog
  double stallWindow = 120;              // seconds; 0 or less: no watchdog
  int maxConcurrentFiles = 4;

  static DownloadConfig defaultConfig() { return {}; }

  friend bool operator==(const DownloadConfig&, const DownloadConfig&) = default;
};

}  // namespace corvane
