#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>

#include "app/audio/recorder_control.h"
#include "app/common/await_with_timeout.h"
#include "app/recording/recording_controller.h"
#include "app/recording/recording_controller_log.h"
#include "app/recording/unfinished_recordings.h"
#include "app/recording/wedge_recovery.h"
#include "platform/async/sleep.h"
#include "platform/async/thread_event_queue.h"
#include "platform/error/error.h"
#include "platform/log/logger.h"

namespace sayl {
namespace {

using platform::async::DetachedTask;

constexpr std::chrono::seconds kUsableInputAfterWake{8};
constexpr std::chrono::milliseconds kPauseBeforeRelaunch{1500};
constexpr const char* kUnresponsiveDiagnostics = "audio recorder actor unresponsive";

}  // namespace

QCoro::Task<void> RecordingController::handleWillSleep() {
  const WeakSelf weak = weakSelf();
  const bool answered = co_await putRecorderToRest();
  if (alive(weak) == nullptr) co_return;
  if (!answered) recoverUnresponsiveRecorder("audio-recorder-unresponsive-before-sleep");
  dropActiveRecording();
}

QCoro::Task<void> RecordingController::keepRecordingAtQuit() {
  if (!isRecording_) co_return;
  const WeakSelf weak = weakSelf();
  const bool answered = co_await putRecorderToRest();
  if (alive(weak) == nullptr) co_return;
  if (!answered) recordingControllerLog().error("The recorder did not answer before the quit");
  dropActiveRecording();
}

QCoro::Task<bool> RecordingController::putRecorderToRest() {
  ++resetGeneration_;
  // A recording running now is the user's words: it is kept among the unfinished recordings
  // rather than deleted with the capture. Without one, the cancel only releases the capture.
  auto putToRest =
      isRecording_ ? DetachedTask<void>::start([this] { return keepRecordingBeforeSleep(); })
                   : DetachedTask<void>::start([recorder = recorder_.get()]() -> QCoro::Task<void> {
                       co_await recorder->cancelRecording();
                     });
  const bool timedOut =
      co_await awaitWithTimeout(putToRest, cancelLimit, suspendingClock_, lifetime_.token());
  co_return !timedOut;
}

QCoro::Task<void> RecordingController::keepRecordingBeforeSleep() {
  // Runs on even when the sleep handling stopped waiting, so a late stop still keeps its file.
  // Once the controller ends it waits no more: the recorder's end then keeps the file among its
  // recordings, where the next launch salvages it.
  const auto unfinished = UnfinishedRecordings::folderURL(applicationSupport_);
  std::filesystem::path file;
  bool stopped = false;
  try {
    file = co_await lifetime_.await(recorder_->stopRecording());
    stopped = true;
  } catch (const platform::CancellationError&) {
    co_return;
  } catch (const std::exception& error) {
    recordingControllerLog().error("Could not stop the recording before sleep: %{public}s",
                                   error.what());
  }
  if (!stopped) {
    co_await lifetime_.await(recorder_->cancelRecording());
    co_return;
  }
  if (const auto kept = UnfinishedRecordings::keep(file, unfinished)) {
    recordingControllerLog().notice("Kept the recording that was running: %{public}s",
                                    kept->filename().string());
  }
}

void RecordingController::dropActiveRecording() {
  if (!isRecording_) return;
  ++resetGeneration_;
  resetRecordingState();
  if (onRecordingDropped_) onRecordingDropped_();
}

QCoro::Task<void> RecordingController::handleDidWake() {
  const int generation = ++wakeCheckGeneration_;
  auto watchdog = DetachedTask<void>::start([this, generation](std::stop_token cancelled) {
    return watchWakeCheck(generation, std::move(cancelled));
  });
  // However the check ends (its waits end with the controller too), its watchdog goes with it.
  struct CancelledOnExit {
    DetachedTask<void>& task;
    ~CancelledOnExit() { task.cancel(); }
  } const cancelWatchdog{watchdog};

  const bool writerSurvivedSleep = co_await lifetime_.await(recorder_->hasActiveWriter());
  if (!writerSurvivedSleep && isRecording_) dropActiveRecording();
  const bool hasWriter = co_await lifetime_.await(recorder_->hasActiveWriter());
  if (!hasWriter) {
    co_await lifetime_.await(recorder_->tearDownCapture(false));
    const bool usable =
        co_await lifetime_.await(recorder_->waitForUsableInput(kUsableInputAfterWake));
    if (!usable) {
      watchdog.cancel();
      const bool exists = co_await inputExists();
      if (!exists) co_return;
      recordingControllerLog().error("Audio input wedged after wake; relaunching to recover");
      const std::string diagnostics = co_await lifetime_.await(recorder_->inputDiagnostics());
      wedgeRecovery_.recoverFromWedge("audio-input-unavailable-after-wake", diagnostics);
      co_return;
    }
  }
  co_await lifetime_.await(recorder_->primeCapture());
  recordingControllerLog().notice("Wake check finished; capture ready");
  watchdog.cancel();
}

QCoro::Task<void> RecordingController::watchWakeCheck(int generation, std::stop_token cancelled) {
  const WeakSelf weak = weakSelf();
  platform::clock::Clock& clock = suspendingClock_;
  try {
    co_await platform::async::sleepFor(clock, wakeWatchdogLimit, cancelled);
  } catch (const platform::CancellationError&) {
  }
  if (cancelled.stop_requested()) co_return;
  auto* self = alive(weak);
  if (self == nullptr) co_return;
  if (self->wakeCheckGeneration_ == generation)
    self->recoverUnresponsiveRecorder("audio-recorder-unresponsive-after-wake");
}

QCoro::Task<void> RecordingController::installCaptureLostHandler() {
  // The recorder reports from its own thread; the handling belongs on this one.
  auto mainThread = platform::async::ThreadEventQueue::current();
  // Named, not a temporary of the co_await expression: g++ 12 destroys such temporaries twice.
  std::function<void(bool)> handler = [weak = weakSelf(), mainThread](bool neverDelivered) {
    mainThread->post([weak, neverDelivered] {
      if (!alive(weak)) return;
      DetachedTask<void>::start([weak, neverDelivered]() -> QCoro::Task<void> {
        if (auto* self = alive(weak)) co_await self->handleCaptureLost(neverDelivered);
      });
    });
  };
  co_await lifetime_.await(recorder_->setCaptureLostHandler(std::move(handler)));
}

QCoro::Task<void> RecordingController::handleCaptureLost(bool neverDelivered) {
  if (onCaptureLost_) onCaptureLost_();
  if (!neverDelivered) co_return;
  const bool exists = co_await inputExists();
  if (!exists) co_return;
  recordingControllerLog().error("Capture never delivered audio; relaunching to recover");
  const bool paused = co_await platform::async::sleepUnlessStopped(
      continuousClock_, kPauseBeforeRelaunch, lifetime_.token());
  if (!paused) co_return;
  const std::string diagnostics = co_await lifetime_.await(recorder_->inputDiagnostics());
  wedgeRecovery_.recoverFromWedge("capture-delivered-no-audio", diagnostics);
}

void RecordingController::recoverUnresponsiveRecorder(const std::string& reason) {
  const auto now = continuousClock_.now();
  if (lastUnresponsiveReport_ && now - *lastUnresponsiveReport_ < unresponsiveReportSpacing) return;
  lastUnresponsiveReport_ = now;
  recordingControllerLog().error("Audio recorder unresponsive (%{public}s); recovering", reason);
  wedgeRecovery_.recoverFromWedge(reason, kUnresponsiveDiagnostics);
}

QCoro::Task<bool> RecordingController::inputExists() {
  const bool connected = co_await lifetime_.await(recorder_->hasInputDevice());
  if (connected) co_return true;
  recordingControllerLog().notice(
      "No input device is connected; waiting for a microphone instead of relaunching");
  co_return false;
}

}  // namespace sayl
