#pragma once

#include "app/transcription/engines/progress_handler.h"
#include "engine/models/download_progress.h"

namespace sayl {

// The speech engine's download reports passed on as the completed fraction the application's
// handler takes; empty when there is no handler, so the engine skips its reports.
inline corvane::ProgressHandler corvaneProgressRelay(const EngineProgressHandler& progress) {
  if (!progress) return {};
  return [progress](const corvane::DownloadProgress& report) {
    progress(report.fractionCompleted);
  };
}

}  // namespace sayl
