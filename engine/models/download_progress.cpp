#include "engine/models/download_progress.h"

#include <algorithm>

namespace corvane {

void ProgressReporter::reportDownload(std::int64_t bytesDone, std::int64_t totalBytes,
                                      int completedFiles, int totalFiles) const {
  if (totalBytes <= 0) return;
  const double fraction =
      totalFiles <= 0
          ? 1.0
          : std::min(1.0, static_cast<double>(bytesDone) / static_cast<double>(totalBytes));
  if (handler) {
    handler(DownloadProgress{downloadPhaseWeight * fraction,
                             DownloadPhase::downloading(completedFiles, totalFiles)});
  }
}

}  // namespace corvane
