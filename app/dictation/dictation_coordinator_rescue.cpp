#include <chrono>
#include <exception>
#include <string>
#include <system_error>
#include <utility>

#include "app/dictation/coordinator_busy_check.h"
#include "app/dictation/dictation_coordinator.h"
#include "app/dictation/dictation_model_source.h"
#include "app/dictation/processing_limit.h"
#include "app/dictation/silence_hallucination.h"
#include "app/dictation/task_end.h"
#include "app/history/history_container.h"
#include "app/history/history_manager.h"
#include "app/recording/recording_controller.h"
#include "app/recording/unfinished_recordings.h"
#include "app/text/text_cleanup_manager.h"
#include "platform/async/one_shot.h"
#include "platform/async/sleep.h"
#include "platform/error/error.h"
#include "platform/log/logger.h"
#include "platform/text/characters.h"

namespace sayl {
namespace {

constexpr std::chrono::seconds rescueDeadline{1800};
constexpr std::chrono::seconds idlePoll{2};

using Attempt = platform::async::DetachedTask<DictationCoordinator::RescueTranscription>;

// The value of `task`, unless `stop` is asked to stop first: then CancellationError at once,
// while the task runs on and its value is dropped.
template <typename T>
QCoro::Task<T> valueUnlessStopped(platform::async::DetachedTask<T> task, std::stop_token stop) {
  platform::async::OneShot<T> first;
  platform::async::DetachedTask<void>::start([task, first]() mutable -> QCoro::Task<void> {
    try {
      first.trySet(co_await task.value());
    } catch (...) {
      first.tryFail(std::current_exception());
    }
  });
  std::stop_callback onStop(stop, [first]() mutable {
    first.tryFail(std::make_exception_ptr(platform::CancellationError()));
  });
  T value = co_await first.value();
  co_return value;
}

// The rescue of one abandoned dictation: after the rescues before it, once the coordinator is
// idle, its kept recording is transcribed into the history. Gives up 1800 s after it began
// waiting, when the recording is gone, or when the coordinator ends (the recording stays in
// Unfinished Recordings).
QCoro::Task<void> rescueAbandonedDictation(DictationCoordinator& coordinator,
                                           std::filesystem::path kept, double duration,
                                           std::optional<DictationCoordinator::Task> previous,
                                           platform::clock::Clock& clock) {
  const platform::async::Lifetime& lifetime = coordinator.lifetime();
  co_await lifetime.await(waitForEnd(std::move(previous)));
  const auto deadline = clock.now() + rescueDeadline;
  const auto& log = DictationCoordinator::log();
  while (true) {
    std::error_code error;
    if (clock.now() >= deadline || !std::filesystem::exists(kept, error)) co_return;
    // The recording is looked at again after each wait: "Transcribe to History" may have taken
    // it meanwhile, and then the rescue has nothing left to do.
    if (coordinator.busyReason() || coordinator.transcribingByHand(kept)) {
      co_await lifetime.await(platform::async::sleepFor(clock, idlePoll, lifetime.token()));
      continue;
    }

    std::exception_ptr failure;
    std::string text;
    try {
      text = co_await coordinator.transcribeKeptRecording(kept, duration, false, true);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!failure) {
      log.notice("Abandoned dictation transcribed into History (%ld chars)",
                 static_cast<long>(platform::text::characterCount(text)));
      co_return;
    }
    try {
      std::rethrow_exception(failure);
    } catch (const platform::CancellationError&) {
      if (lifetime.hasEnded()) throw;
      // A new recording took precedence; wait for the next idle moment.
      continue;
    } catch (const std::exception& other) {
      log.error(
          "Abandoned dictation could not be transcribed; it stays in Unfinished Recordings: "
          "%{public}s",
          other.what());
    } catch (...) {
      log.error(
          "Abandoned dictation could not be transcribed; it stays in Unfinished Recordings: "
          "%{public}s",
          "unknown error");
    }
    co_return;
  }
}

}  // namespace

void DictationCoordinator::keepForRescue(const std::filesystem::path& recording,
                                         const std::string& reason, double duration) {
  recordDictationOutcome(recording, "Not delivered: " + reason, std::nullopt, std::nullopt);
  const auto kept = UnfinishedRecordings::keep(recording, unfinishedFolder());
  if (!kept) {
    log().notice("Recording not kept (%{public}s): under a second of audio", reason);
    return;
  }
  log().notice("Recording kept (%{public}s); it will be transcribed into History when Sayl is idle",
               reason);
  const std::optional<Task> previous = rescueTask_;
  auto& clock = platform_.continuousClock;
  setRescueTask(Task::start([this, kept = *kept, duration, previous, &clock]() {
    return rescueAbandonedDictation(*this, kept, duration, previous, clock);
  }));
}

QCoro::Task<std::string> DictationCoordinator::transcribeKeptRecording(
    std::filesystem::path recording, std::optional<double> duration, bool durationFromFile,
    bool trackAttempt) {
  const auto key = recording.lexically_normal();
  if (!trackAttempt) {
    // The user asked for this recording: an automatic attempt on it gives way, and the automatic
    // rescue waits until this transcription has ended. A cancelled attempt checks for its
    // cancellation after its last suspension, so it can no longer reach the save.
    if (rescueAttempt_ && rescueAttemptRecording_ == key) rescueAttempt_->cancel();
    recordingsTranscribedByHand_.insert(key);
  }
  auto& controller = recordingController_;
  auto& models = modelManager_;
  const Attempt attempt =
      Attempt::start([&lifetime = lifetime_, &controller, &models,
                      recording](std::stop_token cancelled) -> QCoro::Task<RescueTranscription> {
        // A cancelled attempt is answered at once; its transcription stops at the engine's next
        // chunk, so the new recording's own does not wait behind it.
        auto transcription = startCarryingErrors([&lifetime, &controller, &models, recording,
                                                  cancelled]() -> QCoro::Task<RescueTranscription> {
          const TranscriptionModel model =
              co_await lifetime.await(controller.ensureModelLoaded(models));
          const TranscriptionResult result =
              co_await lifetime.await(controller.transcribeRecording(recording, cancelled));
          co_return RescueTranscription{model, result};
        });
        auto outcomeTask = valueUnlessStopped(transcription, cancelled);
        auto outcome = co_await std::move(outcomeTask);
        co_return std::move(outcome).take();
      });
  if (trackAttempt) {
    setRescueAttempt(attempt);
    rescueAttemptRecording_ = key;
  }
  const auto forgetAttempt = [this, trackAttempt, key] {
    if (trackAttempt) {
      if (rescueAttempt_) setRescueAttempt(std::nullopt);
      rescueAttemptRecording_.reset();
    } else {
      recordingsTranscribedByHand_.erase(recordingsTranscribedByHand_.find(key));
    }
  };

  std::optional<RescueTranscription> value;
  std::exception_ptr failure;
  try {
    value = co_await lifetime_.await(attempt.value());
  } catch (...) {
    failure = std::current_exception();
  }
  if (attempt.isCancelled()) {
    forgetAttempt();
    throw platform::CancellationError();
  }
  if (failure) {
    forgetAttempt();
    std::rethrow_exception(failure);
  }

  const auto& [model, result] = *value;
  const double seconds = durationFromFile
                             ? UnfinishedRecordings::audioDuration(recording).value_or(0)
                             : duration.value_or(0);
  const std::string cleaned = textCleanupManager_.cleanTranscript(result.text, result.language);
  std::string text;
  if (!isSilenceHallucination(cleaned)) {
    // Whatever saveDictationsToHistory says: the history is where a rescued dictation goes.
    try {
      historyManager_.saveToHistory(result.text, model, true, result.language, seconds,
                                    modelContainer_.mainContext());
    } catch (...) {
      forgetAttempt();
      throw;
    }
    setLastTranscript(cleaned);
    text = cleaned;
  }
  UnfinishedRecordings::deleteRecording(recording);
  forgetAttempt();
  co_return text;
}

bool DictationCoordinator::transcribingByHand(const std::filesystem::path& recording) const {
  return recordingsTranscribedByHand_.contains(recording.lexically_normal());
}

QCoro::Task<std::string> DictationCoordinator::transcribeUnfinishedRecording(
    std::filesystem::path recording) {
  // A transcription by hand that ran past its limit holds no claim, yet still goes on and saves
  // its entry: a second one of the same recording would save it twice.
  if (transcribingByHand(recording)) throw DictationError::busy(BusyReason::transcribing);
  const double seconds = UnfinishedRecordings::audioDuration(recording).value_or(0);
  const auto limit = processingLimit(timeouts_.processing, seconds) + timeouts_.modelLoad;
  CoordinatorBusyCheck busyCheck(*this);
  const auto operation = [this, recording]() {
    return transcribeKeptRecording(recording, std::nullopt, true, false);
  };
  auto claimed =
      performClaimedWork(work_, busyCheck, platform_.suspendingClock, WorkLedger::Work::recovery,
                         limit, operation, lifetime_.token());
  std::string text = co_await std::move(claimed);
  co_return text;
}

}  // namespace sayl
