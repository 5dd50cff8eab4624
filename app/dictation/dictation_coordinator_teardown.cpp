#include "app/dictation/dictation_coordinator.h"
#include "app/dictation/task_end.h"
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

  Task::start([this, startTask, token, &service]() -> QCoro::Task<void> {
    co_await lifetime_.await(waitForEnd(startTask));
    if (!token) co_return;
    // A session opened later under another token is left alone.
    const int current = co_await lifetime_.await(service.liveSessionID());
    if (current == *token) co_await lifetime_.await(service.cancelLiveSession());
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
  auto& clock = platform_.continuousClock;
  const platform::clock::Duration shown =
      reason == DictationFailure::nothingPasted ? failureIndicatorDuration : failureReasonDuration;
  setFailureHideTask(
      Task::start([this, &clock, shown](std::stop_token cancelled) -> QCoro::Task<void> {
        try {
          co_await lifetime_.await(platform::async::sleepFor(clock, shown, cancelled));
        } catch (const platform::CancellationError&) {
          co_return;
        }
        // A cancellation that came after the alarm had fired.
        if (cancelled.stop_requested()) co_return;
        if (indicatorStatus_ == DictationIndicatorStatus::failed) {
          setIndicatorStatus(DictationIndicatorStatus::hidden);
        }
      }));
}

}  // namespace sayl
