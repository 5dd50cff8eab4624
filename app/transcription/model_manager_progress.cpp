#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <memory>

#include "app/transcription/model_manager.h"

namespace sayl {

namespace {

constexpr double smallestShownStep = 0.002;
// The Whisper files fill the bar from where their download starts it to nine tenths; the
// tokenizer and the bookkeeping take the rest.
constexpr double whisperTransferShare = 0.8;

// Runs `apply` on the main thread unless the manager's lifetime has ended by then. The token is
// read there, on the thread that ends the lifetime, so the check cannot race it.
template <typename F>
void onMainThread(std::stop_token ending, F apply) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [ending = std::move(ending), apply = std::move(apply)] {
        if (!ending.stop_requested()) apply();
      },
      Qt::QueuedConnection);
}

}  // namespace

void ModelManager::reportScaledProgress(double fraction, double factor) {
  const double value = std::min(1.0, fraction * factor);
  onMainThread(lifetime_.token(), [this, value] {
    const double current = downloadProgress_;
    // The first bytes always show; after them, only steps the bar can draw.
    if (value > current && (current == 0 || value >= 1.0 || value - current > smallestShownStep)) {
      setDownloadProgress(value);
    }
  });
}

void ModelManager::reportWhisperProgress(double fraction) {
  const double value = whisperDownloadStart + whisperTransferShare * fraction;
  onMainThread(lifetime_.token(),
               [this, value] { setDownloadProgress(std::max(downloadProgress_, value)); });
}

}  // namespace sayl
