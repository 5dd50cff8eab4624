#include "app/dictation/dictation_coordinator.h"
#include "app/recording/recording_controller.h"
#include "platform/log/logger.h"

namespace sayl {
namespace {

bool running(const std::optional<DictationCoordinator::Task>& task) {
  return task && !task->isFinished();
}

}  // namespace

void DictationCoordinator::beginQuit() {
  if (quitting_) return;
  quitting_ = true;
  log().notice("The application is quitting; no dictation starts from now on");
  // A release on its way stops the recording and processes it; one held with no stop coming is
  // the user's words all the same.
  const bool stopOnItsWay = running(eventChain_);
  if (stopOnItsWay || !recordingController_.isRecording()) return;
  RecordingController& controller = recordingController_;
  quitKeepTask_ = Task::start([&controller] { return controller.keepRecordingAtQuit(); });
}

void DictationCoordinator::cancelWorkForQuit() {
  if (!running(processingTask_)) return;
  log().notice("The quit cannot wait for the dictation; keeping its recording");
  processingTask_->cancel();
}

bool DictationCoordinator::hasWorkInHand() const {
  return running(eventChain_) || running(processingTask_) || running(quitKeepTask_) ||
         recordingController_.isRecording() || recordingController_.isStarting();
}

}  // namespace sayl
