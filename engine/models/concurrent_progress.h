#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "engine/models/download_progress.h"

namespace corvane {

// Aggregates the progress of files downloaded at the same time into one fraction that never
// goes down. Safe to call from any number of threads; reports reach the handler one at a time,
// in the order of the updates, and the handler must not call back into the same object.
class ConcurrentProgress {
 public:
  struct Counters {
    std::map<int, std::int64_t> inFlightBytes;
    std::int64_t completedBytes = 0;
    int completedFiles = 0;
    double maxFraction = 0;
  };

  // `totalBytes` is the sum of the listed sizes, a negative size counting as 0.
  ConcurrentProgress(ProgressReporter reporter, std::int64_t totalBytes, int totalFiles);

  void updateInFlight(int fileIndex, std::int64_t bytes);
  // Returns the new number of completed files.
  int completeFile(int fileIndex, std::int64_t bytes);

  std::int64_t totalBytes() const { return totalBytes_; }
  int totalFiles() const { return totalFiles_; }

 private:
  void report(int completedFiles);  // with mutex_ held

  std::mutex mutex_;
  Counters state_;
  const ProgressReporter reporter_;
  const std::int64_t totalBytes_;
  const int totalFiles_;
};

}  // namespace corvane
