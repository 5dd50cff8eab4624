#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace corvane {

struct DownloadPhase {
  enum class Kind { downloading, compiling, listing };

  Kind kind = Kind::listing;
  int completedFiles = 0;  // downloading
  int totalFiles = 0;      // downloading
  std::string modelName;   // compiling

  static DownloadPhase downloading(int completedFiles, int totalFiles) {
    return {Kind::downloading, completedFiles, totalFiles, {}};
  }
  static DownloadPhase compiling(std::string modelName) {
    return {Kind::compiling, 0, 0, std::move(modelName)};
  }
  static DownloadPhase listing() { return {}; }

  friend bool operator==(const DownloadPhase&, const DownloadPhase&) = default;
};

struct DownloadProgress {
  double fractionCompleted = 0;  // of the whole operation, 0 to 1
  DownloadPhase phase;

  friend bool operator==(const DownloadProgress&, const DownloadProgress&) = default;
};

// Called from any thread: transfers report from the thread that runs them.
using ProgressHandler = std::function<void(const DownloadProgress&)>;

// Turns byte counts of a one-file-at-a-time download into the overall fraction; the download
// phase covers `downloadPhaseWeight` of it.
struct ProgressReporter {
  ProgressHandler handler;
  double downloadPhaseWeight = 1.0;

  void reportDownload(std::int64_t bytesDone, std::int64_t totalBytes, int completedFiles,
                      int totalFiles) const;
};

}  // namespace corvane
