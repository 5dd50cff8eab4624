#include <QPointer>

#include "app/dictation/dictation_coordinator.h"
#include "app/recording/recording_controller.h"
#include "app/transcription/transcription_service.h"
#include "platform/async/sleep.h"
#include "platform/desktop/sleep_wake.h"
#include "platform/error/error.h"

namespace sayl {

void DictationCoordinator::resetLiveTyping() {
  setLiveTypingClickMonitor(nullptr);
  setLiveTypingInterrupted(false);
  setLiveTypingActive(false);
  setLiveSessionToken(std::nullopt);
  setLiveStartTask(std::nullopt);
  if (liveFeedTask_) liveFeedTask_->cancel();
  setLiveFeedTask(std::nullopt);
  if (liveUpdateTask_) liveUpdateTask_->cancel();
  setLiveUpdateTask(std::nullopt);
  if (liveTailFlushTask_) liveTailFlushTask_->cancel();
  setLiveTailFlushTask(std::nullopt);
  setLiveTranscript({});
  setProcessedRawPrefix({});
  setTypedOutput({});
  liveTypingUntypedText_.clear();
  setLastLiveTypeAt(std::nullopt);
  setLiveTypingAtSentenceBreak(true);
  setLiveTypingPendingOrphanStrip(false);
  setLiveTypingPrefixMismatchLogged(false);
  setLiveTypingCleansSegments(true);
  setLiveTypingTargetPID(std::nullopt);
}

void DictationCoordinator::discardLiveSession() {
  const std::optional<Task> startTask = liveStartTask_;
  const std::optional<int> token = liveSessionToken_;
  TranscriptionService& service = recordingController_.transcriptionService();

  // Work of the old session still in flight compares this and gives up.
  setLiveSessionGeneration(liveSessionGeneration_ + 1);
  if (liveStartTask_) liveStartTask_->cancel();
  resetLiveTyping();

  // The service goes with the coordinator.
  const QPointer<DictationCoordinator> weak(this);
  Task::start([weak, startTask, token, &service]() -> QCoro::Task<void> {
    if (startTask) {
      try {
        co_await startTask->value();
      } catch (...) {
        // The start reported its own failure; only its end matters here.
      }
    }
    if (!token || !weak) co_return;
    // A session opened later under another token is left alone.
    const int current = co_await service.liveSessionID();
    if (current == *token && weak) co_await service.cancelLiveSession();
  });
}

void DictationCoordinator::abortProcessing(bool showFailureIndicator) {
  const auto claim = processingClaim();
  if (!claim) return;
  if (processingTask_) processingTask_->cancel();
  finishProcessing(*claim, !showFailureIndicator);
  if (showFailureIndicator) showFailure(true);
  discardLiveSession();
}

void DictationCoordinator::showFailure(bool withSound, DictationFailure reason) {
  if (withSound) playSound(DictationSound::cancel);
  // Set before the status, so the indicator reads the reason when the failure shows.
  indicatorFailure_ = reason;
  setIndicatorStatus(DictationIndicatorStatus::failed);
  if (failureHideTask_) failureHideTask_->cancel();
  const QPointer<DictationCoordinator> weak(this);
  auto& clock = platform_.continuousClock;
  const platform::clock::Duration shown =
      reason == DictationFailure::nothingPasted ? failureIndicatorDuration : failureReasonDuration;
  setFailureHideTask(
      Task::start([weak, &clock, shown](std::stop_token cancelled) -> QCoro::Task<void> {
        try {
          co_await platform::async::sleepFor(clock, shown, cancelled);
        } catch (const platform::CancellationError&) {
          // Told apart below by the stop token.
        }
        if (cancelled.stop_requested() || !weak) co_return;
        if (weak->indicatorStatus() == DictationIndicatorStatus::failed) {
          weak->setIndicatorStatus(DictationIndicatorStatus::hidden);
        }
      }));
}

}  // namespace sayl
