#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <memory>

#include "app/transcription/model_manager.h"

namespace sayl {

namespace {

constexpr double smallestShownStep = 0.002;
// The Parakeet transfer fills the bar to here; its check load brings the rest.
constexpr double parakeetTransferShare = 0.9;
// The Whisper files fill the bar from 0.1 to 0.9; the tokenizer and the bookkeeping follow.
constexpr double whisperTransferStart = 0.1;
constexpr double whisperTransferShare = 0.8;

// Runs `apply` on the main thread unless the manager has gone by then. The liveness flag is
// read there, on the thread that destroys the manager, so the check cannot race it.
template <typename F>
void onMainThread(std::weak_ptr<bool> alive, F apply) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [alive = std::move(alive), apply = std::move(apply)] {
        if (alive.lock()) apply();
      },
      Qt::QueuedConnection);
}

}  // namespace

void ModelManager::reportScaledProgress(double fraction, double factor) {
  const double value = std::min(1.0, fraction * factor);
  onMainThread(alive_, [this, value] {
    const double current = downloadProgress_;
    if (value > current && (value >= 1.0 || value - current > smallestShownStep)) {
      setDownloadProgress(value);
    }
  });
}

void ModelManager::reportParakeetProgress(double fraction) {
  onMainThread(alive_, [this, fraction] {
    setDownloadProgress(std::max(downloadProgress_, parakeetTransferShare * fraction));
  });
}

void ModelManager::reportWhisperProgress(double fraction) {
  const double value = whisperTransferShare * fraction + whisperTransferStart;
  onMainThread(alive_, [this, value] { setDownloadProgress(std::max(downloadProgress_, value)); });
}

}  // namespace sayl
