#include <utility>

#include "app/recording/recording_controller.h"
#include "app/recording/recording_controller_error.h"
#include "app/recording/recording_controller_log.h"
#include "app/transcription/model_selection.h"
#include "app/transcription/transcription_service.h"
#include "platform/async/sleep.h"
#include "platform/error/error.h"
#include "platform/log/logger.h"

namespace sayl {

QCoro::Task<TranscriptionModel> RecordingController::ensureModelLoaded(
    ModelSelection& modelManager) {
  if (const auto selected = modelManager.selectedModel();
      selected && selected->isDownloaded && transcriptionService_->hasLoadedModel(selected->model))
    co_return selected->model;

  // The controller may go while this waits (the application quitting mid-load); from then on
  // neither it nor the model selection it was handed may be touched.
  const WeakSelf weak = weakSelf();
  co_await lifetime_.await(modelManager.loadCatalogue());
  if (alive(weak) == nullptr) throw platform::CancellationError();
  const auto selected = modelManager.selectedModel();
  if (!selected) throw RecordingControllerError::noModelSelected();
  if (!selected->isDownloaded) {
    throw RecordingControllerError::modelNotDownloaded(
        modelManager.showFriendlyNames() ? selected->friendlyName : selected->displayName);
  }

  const int id = beginModelLoad();
  std::optional<std::filesystem::path> whisperFolder;
  if (selected->model.provider == TranscriptionProvider::larkspur)
    whisperFolder = modelManager.whisperModelFolder(selected->model.internalName);

  std::exception_ptr failure;
  try {
    TranscriptionModel model = selected->model;
    co_await lifetime_.await(
        transcriptionService_->loadModel(std::move(model), std::move(whisperFolder)));
  } catch (...) {
    failure = std::current_exception();
  }
  if (alive(weak) == nullptr) throw platform::CancellationError();
  endModelLoad(id);
  if (failure) std::rethrow_exception(failure);
  co_return selected->model;
}

int RecordingController::beginModelLoad() {
  const int id = ++lastLoadID_;
  emit lastLoadIDChanged();
  auto loads = modelLoads_;
  loads.insert(id);
  replaceModelLoads(std::move(loads));
  // Ended only with the controller: it wakes after the limit and finds the load ended, or gives it
  // up.
  platform::async::DetachedTask<void>::start([weak = weakSelf(), &clock = suspendingClock_, id,
                                              ending = lifetime_.token()]() -> QCoro::Task<void> {
    const bool waited =
        co_await platform::async::sleepUnlessStopped(clock, modelLoadHangLimit, ending);
    if (!waited) co_return;
    auto* self = alive(weak);
    if (self == nullptr || !self->modelLoads_.contains(id)) co_return;
    self->endModelLoad(id);
    recordingControllerLog().error("A model load passed %llds; treating it as hung",
                                   static_cast<long long>(modelLoadHangLimit.count()));
  });
  return id;
}

void RecordingController::endModelLoad(int id) {
  if (!modelLoads_.contains(id)) return;
  auto loads = modelLoads_;
  loads.erase(id);
  replaceModelLoads(std::move(loads));
}

}  // namespace sayl
