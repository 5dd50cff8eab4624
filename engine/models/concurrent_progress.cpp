#include "engine/models/concurrent_progress.h"

#include <algorithm>

namespace corvane {

ConcurrentProgress::ConcurrentProgress(ProgressReporter reporter, std::int64_t totalBytes,
                                       int totalFiles)
    : reporter_(std::move(reporter)), totalBytes_(totalBytes), totalFiles_(totalFiles) {}

void ConcurrentProgress::updateInFlight(int fileIndex, std::int64_t bytes) {
  // Without any known size there is nothing to weigh bytes against.
  if (totalBytes_ <= 0) return;
  std::lock_guard lock(mutex_);
  state_.inFlightBytes[fileIndex] = bytes;
  report(state_.completedFiles);
}

int ConcurrentProgress::completeFile(int fileIndex, std::int64_t bytes) {
  std::lock_guard lock(mutex_);
  state_.inFlightBytes.erase(fileIndex);
  state_.completedBytes += std::max<std::int64_t>(0, bytes);
  state_.completedFiles += 1;
  report(state_.completedFiles);
  return state_.completedFiles;
}

void ConcurrentProgress::report(int completedFiles) {
  std::int64_t done = state_.completedBytes;
  for (const auto& [index, bytes] : state_.inFlightBytes) done += bytes;
  double fraction = 1.0;
  if (totalFiles_ > 0) {
    fraction = totalBytes_ <= 0
                   ? static_cast<double>(completedFiles) / static_cast<double>(totalFiles_)
                   : static_cast<double>(done) / static_cast<double>(totalBytes_);
    fraction = std::min(1.0, fraction);
  }
  state_.maxFraction = std::max(state_.maxFraction, reporter_.downloadPhaseWeight * fraction);
  if (reporter_.handler) {
    reporter_.handler(DownloadProgress{state_.maxFraction,
                                       DownloadPhase::downloading(completedFiles, totalFiles_)});
  }
}

}  // namespace corvane
