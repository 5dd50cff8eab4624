#include <exception>

#include "app/dictation/dictation_coordinator.h"
#include "app/dictation/dictation_model_source.h"
#include "app/dictation/duration_text.h"
#include "app/recording/recording_controller.h"
#include "app/transcription/transcription_service.h"
#include "platform/async/sleep.h"
#include "platform/error/error.h"
#include "platform/log/logger.h"

namespace sayl {

namespace {

// The catalogue flag is polled rather than observed: start-up reads the catalogue only once.
constexpr platform::clock::Duration cataloguePoll = std::chrono::milliseconds(50);

}  // namespace

QCoro::Task<void> DictationCoordinator::prewarmSelectedModel() {
  auto& clock = platform_.continuousClock;
  while (modelManager_.isInitializing()) {
    try {
      co_await lifetime_.await(platform::async::sleepFor(clock, cataloguePoll, lifetime_.token()));
    } catch (const platform::CancellationError&) {
      // Only the coordinator's end ends this wait.
      co_return;
    }
  }

  const auto selected = modelManager_.selectedModel();
  if (!selected || !selected->isDownloaded) {
    log().notice("Prewarm skipped: no downloaded model selected");
    co_return;
  }
  const std::string name = selected->model.internalName;

  const Instant began = clock.now();
  try {
    co_await lifetime_.await(recordingController_.ensureModelLoaded(modelManager_));
    log().notice("Prewarmed model %{public}s in %{public}s", name,
                 durationText(clock.now() - began));
  } catch (const platform::CancellationError&) {
    // The application is ending: the coordinator's, or the controller's, waits ended.
    co_return;
  } catch (const std::exception& error) {
    log().error("Prewarm failed for %{public}s: %{public}s", name, error.what());
  }
  // The speech gate's detector comes after the model, never alongside its load.
  co_await lifetime_.await(recordingController_.transcriptionService().loadSpeechDetector());
}

}  // namespace sayl
